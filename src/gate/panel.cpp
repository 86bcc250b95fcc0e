/*
 * Focuses the gate panel window, found by its fixed label, or creates it at 820 by 760 when none
 * is open.
 */
#include "gate/panel.hpp"

#include "shell/application.hpp"

namespace norvalesk::gate::panel {

void open(shell::Application& app) {
    if (auto window = app.window("gate-panel")) {
        (void)window->set_focus();
        return;
    }
    shell::WindowOptions options;
    options.label = "gate-panel";
    options.page = "gate.html";
    options.title = "Norvalesk — Gate do desktop";
    options.inner_size = {820, 760};
    (void)app.create_window(options);
}

} // namespace norvalesk::gate::panel
