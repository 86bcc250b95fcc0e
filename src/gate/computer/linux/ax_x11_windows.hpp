#pragma once

#include "gate/computer/linux/ax_window_match.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace norvalesk::gate::computer::x11 {
class Connection;
}

namespace norvalesk::gate::computer::ax {

// The X11 facts the accessibility layer needs to tie AT-SPI frames to window ids, on a display
// connection of its own (used from the AT-SPI thread only).
class XWindows {
public:
    // Nothing when the display cannot be opened.
    [[nodiscard]] static std::unique_ptr<XWindows> open();
    ~XWindows();
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    // The client area, title and pid of a window; nothing when no such window exists.
    [[nodiscard]] std::optional<WindowFacts> facts(std::int64_t window_id);
    // The accessibility bus address the bus launcher published on the root window.
    [[nodiscard]] std::optional<std::string> accessibility_bus_address();
    // The window manager's active window.
    [[nodiscard]] std::optional<std::int64_t> active_window();
    // The topmost viewable top-level under a root point, as its client window.
    [[nodiscard]] std::optional<std::int64_t> window_at(double x, double y);

private:
    explicit XWindows(std::unique_ptr<x11::Connection> connection);
    std::unique_ptr<x11::Connection> m_connection;
};

} // namespace norvalesk::gate::computer::ax
