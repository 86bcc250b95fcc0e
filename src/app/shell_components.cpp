/*
 * Registers four components on the shell's builder in one chain of calls, two made by factory
 * functions and two constructed in place, so the order of the calls is the order of registration.
 */
#include "app/shell_components.hpp"

#include "shell/builder.hpp"
#include "shell/gtk/global_shortcut.hpp"
#include "shell/gtk/overlay_window.hpp"
#include "shell/process_component.hpp"
#include "shell/updater_component.hpp"

namespace norvalesk::app {

void add_components(shell::Builder& builder) {
    builder.add_component(shell::make_global_shortcut_component())
        .add_component(std::make_unique<shell::ProcessComponent>())
        .add_component(std::make_unique<shell::UpdaterComponent>())
        .add_component(shell::make_overlay_component());
}

} // namespace norvalesk::app
