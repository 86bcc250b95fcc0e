#include "gate/computer/linux/window_owners.hpp"

#include "gate/computer/linux/x11_connection.hpp"

#include <algorithm>

namespace norvalesk::gate::computer::x11 {

unsigned long client_base(const Connection& connection, unsigned long window) {
    return window & ~connection.resource_mask();
}

std::optional<unsigned long> foreign_window_at(Connection& connection, unsigned long window, int x, int y) {
    Display* display = connection.display();
    const unsigned long owner = client_base(connection, window);
    ErrorTrap trap(display);
    Window current = window;
    for (int depth = 0; depth < descendant_depth_limit; ++depth) {
        int local_x = 0, local_y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display, connection.root(), current, x, y, &local_x, &local_y, &child)) break;
        if (child == no_xid) return std::nullopt;
        if (client_base(connection, child) != owner) return child;
        current = child;
    }
    // A tree deeper than any toolkit builds, or a window that vanished on the way: nothing is
    // known of what lies there, so it counts as another's.
    return current;
}

namespace {

struct Pending {
    Window window = 0;
    int x = 0; // of the window's origin, in the coordinates of the one the walk began at
    int y = 0;
    int depth = 0;
};

} // namespace

std::optional<std::vector<WindowArea>> foreign_areas(Connection& connection, unsigned long window) {
    Display* display = connection.display();
    const unsigned long owner = client_base(connection, window);
    ErrorTrap trap(display);
    std::vector<WindowArea> areas;
    std::vector<Pending> pending{{window, 0, 0, 0}};
    int visited = 0;
    while (!pending.empty()) {
        const Pending parent = pending.back();
        pending.pop_back();
        Window root = 0, parent_of = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, parent.window, &root, &parent_of, &children, &count)) continue;
        visited += static_cast<int>(count);
        if (visited > descendant_count_limit || (count > 0 && parent.depth >= descendant_depth_limit)) {
            if (children) XFree(children);
            return std::nullopt;
        }
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display, children[i], &attributes)) continue; // gone meanwhile
            if (attributes.map_state != IsViewable || attributes.c_class == InputOnly) continue;
            const int x = parent.x + attributes.x, y = parent.y + attributes.y;
            if (client_base(connection, children[i]) != owner) {
                // Its descendants are clipped to it: its outer rectangle holds all of them.
                const int outer = 2 * attributes.border_width;
                areas.push_back(WindowArea{x, y, attributes.width + outer, attributes.height + outer});
            } else {
                pending.push_back({children[i], x + attributes.border_width, y + attributes.border_width,
                                   parent.depth + 1});
            }
        }
        if (children) XFree(children);
    }
    return areas;
}

} // namespace norvalesk::gate::computer::x11
