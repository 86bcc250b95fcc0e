#pragma once

#include "shell/component.hpp"
#include "shell/global_shortcuts.hpp"

#include <chrono>
#include <memory>

namespace norvalesk::shell {

// The component that installs the desktop's `GlobalShortcuts` into the application's managed
// state, with no shortcut held; on a display that is not X11 every registration is refused.
// Calls from other threads wait up to `main_loop_wait` for the main loop.
[[nodiscard]] std::unique_ptr<Component> make_global_shortcut_component(
    std::chrono::milliseconds main_loop_wait = std::chrono::seconds(10));

} // namespace norvalesk::shell
