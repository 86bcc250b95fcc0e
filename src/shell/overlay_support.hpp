#pragma once

#include "shell/window.hpp"
#include "support/result.hpp"

#include <optional>

namespace norvalesk::shell {

// A monitor in physical pixels; its origin need not be 0,0 on a desktop of several monitors.
struct Monitor {
    Position origin;
    Size size;
    double scale_factor = 1.0;
};

// What an always-on-top overlay needs of the desktop beyond ordinary window options. Every
// method on the main thread.
class OverlaySupport {
public:
    virtual ~OverlaySupport() = default;
    // Nothing when the desktop names no monitor.
    [[nodiscard]] virtual std::optional<Monitor> primary_monitor() = 0;
    // A see-through window needs a visual with alpha and a compositor; the error says which is missing.
    [[nodiscard]] virtual Status transparency_available() = 0;
    // On every workspace, and without a frame or shadow.
    [[nodiscard]] virtual Status pin(Window& window) = 0;
    // At once, without the close handling a user's close gets.
    virtual void destroy(Window& window) = 0;
};

} // namespace norvalesk::shell
