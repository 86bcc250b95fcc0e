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

enum class Next { Skip, Descend, Stop };

// Where the walk goes after a child: into it (its origin, when the visitor keeps track), past
// it, or nowhere more.
struct Step {
    Next next = Next::Skip;
    int x = 0;
    int y = 0;
};

// Visits the descendants of `window`, parents before their children; `visit` is given each child
// and its parent's origin in `window`'s coordinates, and reads of the child only what it needs
// (each read is a round trip, under a server grab where it matters). False when the tree is
// deeper or larger than the bounds (then what it holds is not known).
template <typename Visit>
bool walk_descendants(Connection& connection, Window window, Visit&& visit) {
    Display* display = connection.display();
    ErrorTrap trap(display);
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
            return false;
        }
        bool stop = false;
        for (unsigned int i = 0; i < count && !stop; ++i) {
            const Step step = visit(children[i], parent.x, parent.y);
            if (step.next == Next::Descend) pending.push_back({children[i], step.x, step.y, parent.depth + 1});
            stop = step.next == Next::Stop;
        }
        if (children) XFree(children);
        if (stop) return true;
    }
    return true;
}

} // namespace

std::optional<std::vector<WindowArea>> foreign_areas(Connection& connection, unsigned long window) {
    Display* display = connection.display();
    const unsigned long owner = client_base(connection, window);
    std::vector<WindowArea> areas;
    const bool known = walk_descendants(connection, window, [&](Window child, int parent_x, int parent_y) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, child, &attributes)) return Step{}; // gone meanwhile
        if (attributes.map_state != IsViewable || attributes.c_class == InputOnly) return Step{};
        const int x = parent_x + attributes.x, y = parent_y + attributes.y;
        if (client_base(connection, child) == owner)
            return Step{Next::Descend, x + attributes.border_width, y + attributes.border_width};
        // Its descendants are clipped to it: its outer rectangle holds all of them.
        const int outer = 2 * attributes.border_width;
        areas.push_back(WindowArea{x, y, attributes.width + outer, attributes.height + outer});
        return Step{};
    });
    if (!known) return std::nullopt;
    return areas;
}

std::expected<std::optional<unsigned long>, std::string> foreign_plug(Connection& connection, unsigned long window) {
    Display* display = connection.display();
    const unsigned long owner = client_base(connection, window);
    const Atom xembed_info = connection.atom("_XEMBED_INFO");
    std::optional<unsigned long> plug;
    // It runs before every batch of keys, so it reads as little as it can: our own windows are
    // only listed (walked whether they show or not), another's are read for the property first.
    const bool known = walk_descendants(connection, window, [&](Window child, int, int) {
        if (client_base(connection, child) == owner) return Step{Next::Descend};
        // Another client's window, plug or not, holds only what that client put in it.
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, child, xembed_info, 0, 2, x_false, AnyPropertyType, &type,
                                              &format, &items, &left, &data);
        if (data) XFree(data);
        if (status != 0 || type == 0) return Step{};
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, child, &attributes) || attributes.map_state == IsUnmapped) return Step{};
        plug = child;
        return Step{Next::Stop};
    });
    if (!known) return std::unexpected("the window tree is deeper or larger than the walk's bounds");
    return plug;
}

} // namespace norvalesk::gate::computer::x11
