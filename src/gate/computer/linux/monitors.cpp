#include "gate/computer/linux/monitors.hpp"

#include "gate/computer/linux/x11_connection.hpp"

namespace norvalesk::gate::computer::x11 {

namespace {

bool on_screen(Display* display, int x, int y) {
    const int screen = DefaultScreen(display);
    return x >= 0 && y >= 0 && x < DisplayWidth(display, screen) && y < DisplayHeight(display, screen);
}

} // namespace

bool on_a_monitor(Connection& connection, int x, int y) {
    Display* display = connection.display();
    if (!on_screen(display, x, y)) return false;
    if (!connection.has_randr()) return true;
    int count = 0;
    ErrorTrap trap(display);
    XRRMonitorInfo* monitors = XRRGetMonitors(display, connection.root(), x_true, &count);
    if (!monitors || trap.failed()) {
        if (monitors) XRRFreeMonitors(monitors);
        return true; // RandR older than 1.5: nothing but the screen to go by
    }
    bool inside = count == 0;
    for (int i = 0; i < count && !inside; ++i) {
        const auto& monitor = monitors[i];
        inside = x >= monitor.x && y >= monitor.y && x < monitor.x + monitor.width && y < monitor.y + monitor.height;
    }
    XRRFreeMonitors(monitors);
    return inside;
}

} // namespace norvalesk::gate::computer::x11
