#pragma once

#include "shell/component.hpp"
#include "shell/global_shortcuts.hpp"

#include <memory>

namespace norvalesk::shell {

// The component that installs the desktop's `GlobalShortcuts` into the application's managed
// state, with no shortcut held; on a display that is not X11 every registration is refused.
[[nodiscard]] std::unique_ptr<Component> make_global_shortcut_component();

} // namespace norvalesk::shell
