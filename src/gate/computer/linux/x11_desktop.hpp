#pragma once

#include "gate/computer/effect_backend.hpp"
#include "support/result.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvalesk::gate::computer::x11 {

class Connection;
class RedirectedWindows;

// The X11 side of the desktop backend: window inventory, display geometry and pixels. Owns its
// own display connection; one thread at a time (the executor's blocking worker).
class X11Desktop {
public:
    // Connects to `display_name` (empty: $DISPLAY) and installs the error trap.
    [[nodiscard]] static Result<std::unique_ptr<X11Desktop>> open(const std::string& display_name = {});
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // Managed windows in the window manager's order, or top-levels carrying WM_STATE without one.
    [[nodiscard]] Outcome<std::vector<WindowInfo>> list_windows();
    // The topmost top-level at a root point, described as the listing describes it.
    [[nodiscard]] std::optional<WindowInfo> window_at(double x, double y);
    // The whole X screen, every output together: where pointer events can go.
    [[nodiscard]] Bounds screen_bounds();
    // The primary output's rectangle (the whole screen when RandR reports none).
    [[nodiscard]] Bounds main_display_bounds();
    [[nodiscard]] Outcome<CapturedPixels> capture_pixels(const CaptureTarget& target);
    // X11 has no screen-recording permission: reading pixels needs only the connection.
    [[nodiscard]] bool screen_access_granted() const { return true; }

private:
    explicit X11Desktop(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<RedirectedWindows> m_redirected; // of m_connection
};

} // namespace norvalesk::gate::computer::x11
