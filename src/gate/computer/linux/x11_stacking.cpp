/*
 * Finds which window a person would see at a screen point, using only the X server's window tree.
 * top_client_at walks the root's children from the top down and takes the first mapped one that
 * covers the point. It then asks client_below to look inside that window for the client that a
 * window manager's frame may enclose.
 */
#include "gate/computer/linux/x11_stacking.hpp"

#include "gate/computer/linux/x11.hpp"
#include "gate/computer/linux/x11_connection.hpp"

namespace norvalesk::gate::computer::x11 {

namespace {

bool has_wm_state(Connection& connection, Window window) {
    return connection.cardinals(window, connection.atom("WM_STATE"), connection.atom("WM_STATE")).has_value();
}

} // namespace

// Searches depth first and tests a window before its children. Depth 2 therefore covers the
// window, its children and its grandchildren; a window that cannot be queried counts as holding no
// client.
std::optional<unsigned long> client_below(Connection& connection, unsigned long window, int depth) {
    if (has_wm_state(connection, window)) return window;
    if (depth == 0) return std::nullopt;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ErrorTrap trap(connection.display());
    if (!XQueryTree(connection.display(), window, &root, &parent, &children, &count) || trap.failed())
        return std::nullopt;
    std::optional<unsigned long> found;
    for (unsigned int i = 0; i < count && !found; ++i) found = client_below(connection, children[i], depth - 1);
    if (children) XFree(children);
    return found;
}

std::optional<std::int64_t> top_client_at(Connection& connection, double x, double y) {
    Display* display = connection.display();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    {
        ErrorTrap trap(display);
        if (!XQueryTree(display, connection.root(), &root, &parent, &children, &count) || trap.failed())
            return std::nullopt;
    }
    std::optional<std::int64_t> found;
    // The root's children come bottom to top: the first hit from the end is the visible one.
    for (unsigned int i = count; i-- > 0 && !found;) {
        XWindowAttributes attributes{};
        ErrorTrap trap(display); // a window may vanish while the list is read
        if (!XGetWindowAttributes(display, children[i], &attributes) || trap.failed()) continue;
        if (attributes.map_state != IsViewable) continue;
        // x and y are the outer corner of the border, while width excludes it. With x 100, width
        // 200 and border 1 the right edge is 302: 301.5 is inside, 302 is not.
        const double right = attributes.x + attributes.width + 2.0 * attributes.border_width;
        const double bottom = attributes.y + attributes.height + 2.0 * attributes.border_width;
        if (x < attributes.x || y < attributes.y || x >= right || y >= bottom) continue;
        if (auto client = client_below(connection, children[i], 2)) found = static_cast<std::int64_t>(*client);
        // Popups and menus are override-redirect and unmanaged: take the window itself.
        else if (attributes.override_redirect) found = static_cast<std::int64_t>(children[i]);
    }
    if (children) XFree(children);
    return found;
}

} // namespace norvalesk::gate::computer::x11
