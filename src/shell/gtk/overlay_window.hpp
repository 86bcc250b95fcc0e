#pragma once

#include "shell/component.hpp"
#include "shell/overlay_support.hpp"

#include <memory>

namespace norvalesk::shell {

// The component that installs the desktop's `OverlaySupport` into the managed state.
[[nodiscard]] std::unique_ptr<Component> make_overlay_component();

} // namespace norvalesk::shell
