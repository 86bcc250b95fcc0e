#include "gate/computer/linux/stacking_watch.hpp"

#include "gate/computer/linux/window_activation.hpp"
#include "gate/computer/linux/window_owners.hpp"
#include "gate/computer/linux/x11_connection.hpp"
#include "gate/computer/linux/x11_stacking.hpp"

#include <set>

namespace norvalesk::gate::computer::x11 {

namespace {

// Whether the top-level is the window with that id or holds it.
bool holds(Display* display, Window top_level, Window window) {
    std::optional<unsigned long> current = window;
    for (int depth = 0; depth < 64 && current && *current != 0; ++depth) {
        if (*current == top_level) return true;
        current = parent_of(display, *current);
    }
    return false;
}

} // namespace

StackingWatch::StackingWatch(Connection& connection) : m_connection(connection) {
    XSelectInput(connection.display(), connection.root(), SubstructureNotifyMask);
}

StackingWatch::~StackingWatch() {
    XSelectInput(m_connection.display(), m_connection.root(), NoEventMask);
    XSync(m_connection.display(), x_true); // drops what the selection brought in
}

std::optional<unsigned long> StackingWatch::appeared_at(int x, int y, std::int64_t window_id) {
    Display* display = m_connection.display();
    XSync(display, x_false);
    std::set<Window> moved;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == m_connection.root()) moved.insert(event.xmap.window);
        if (event.type == ConfigureNotify && event.xconfigure.event == m_connection.root())
            moved.insert(event.xconfigure.window);
    }
    const unsigned long granted_client = client_base(m_connection, static_cast<unsigned long>(window_id));
    for (Window window : moved) {
        if (holds(display, window, static_cast<Window>(window_id))) continue;
        // The application's own menus and dialogs, which the click itself may have opened.
        const auto client = client_below(m_connection, window, 2);
        if (client_base(m_connection, client ? *client : window) == granted_client) continue;
        XWindowAttributes attributes{};
        ErrorTrap trap(display);
        // Gone already: nothing tells where it stood, so it may have stood there.
        if (!XGetWindowAttributes(display, window, &attributes) || trap.failed()) return window;
        const int outer = 2 * attributes.border_width;
        if (x >= attributes.x && y >= attributes.y && x < attributes.x + attributes.width + outer &&
            y < attributes.y + attributes.height + outer)
            return window;
    }
    return std::nullopt;
}

} // namespace norvalesk::gate::computer::x11
