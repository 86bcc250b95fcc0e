#include "gate/computer/linux/window_activation.hpp"

#include "gate/computer/linux/x11_connection.hpp"

#include <algorithm>
#include <thread>

namespace norvalesk::gate::computer::x11 {

namespace {

constexpr std::string_view window_not_open = "A janela {} não está aberta na árvore de acessibilidade do app.";
constexpr std::string_view raise_refused = "O app recusou o _NET_ACTIVE_WINDOW na janela {} (error {}).";
// X's PointerRoot focus: keys go to whatever window the pointer is in.
constexpr Window pointer_root = 1;
constexpr std::chrono::milliseconds poll_interval{15};

// The window manager that answers _NET_ACTIVE_WINDOW, if one runs; a killed one leaves a stale
// check window behind, which no longer exists or no longer points at itself.
bool manager_activates(Connection& connection) {
    const Atom check = connection.atom("_NET_SUPPORTING_WM_CHECK");
    auto owner = connection.cardinals(connection.root(), check, XA_WINDOW);
    if (!owner || owner->empty()) return false;
    auto self = connection.cardinals(static_cast<Window>((*owner)[0]), check, XA_WINDOW);
    if (!self || self->empty() || (*self)[0] != (*owner)[0]) return false;
    auto supported = connection.cardinals(connection.root(), connection.atom("_NET_SUPPORTED"), XA_ATOM);
    const Atom active = connection.atom("_NET_ACTIVE_WINDOW");
    return supported && std::find(supported->begin(), supported->end(), active) != supported->end();
}

// The deepest window under the pointer.
Window window_under_pointer(Connection& connection) {
    Display* display = connection.display();
    ErrorTrap trap(display);
    Window current = connection.root();
    for (int depth = 0; depth < 64; ++depth) {
        Window root = 0, child = 0;
        int root_x = 0, root_y = 0, x = 0, y = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, current, &root, &child, &root_x, &root_y, &x, &y, &mask) || trap.failed() ||
            child == 0)
            break;
        current = child;
    }
    return current;
}

} // namespace

Outcome<void> activate_window(Connection& connection, std::int64_t window_id, std::int32_t pid) {
    Display* display = connection.display();
    const auto window = static_cast<Window>(window_id);
    const auto id_text = std::to_string(window_id);
    XWindowAttributes attributes{};
    {
        ErrorTrap trap(display);
        if (window_id <= 0 || window_id > 0xffffffffLL || !XGetWindowAttributes(display, window, &attributes) ||
            trap.failed())
            return refuse(codes::forbidden_target, fill(window_not_open, {id_text}));
    }
    auto owner = connection.cardinals(window, connection.atom("_NET_WM_PID"), XA_CARDINAL);
    if (owner && !owner->empty() && static_cast<std::int32_t>((*owner)[0]) != pid)
        return refuse(codes::forbidden_target, fill(window_not_open, {id_text}));

    ErrorTrap trap(display);
    if (manager_activates(connection)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = connection.atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // source: a pager, which managers obey without focus-stealing checks
        event.xclient.data.l[1] = 0; // CurrentTime
        event.xclient.data.l[2] = 0;
        XSendEvent(display, connection.root(), x_false, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(display, window);
        if (attributes.map_state == IsViewable) XSetInputFocus(display, window, RevertToParent, 0);
    }
    if (trap.failed()) return refuse(codes::target_gone, fill(raise_refused, {id_text, std::to_string(trap.first_error_code())}));
    return {};
}

std::optional<unsigned long> parent_of(Display* display, unsigned long window) {
    ErrorTrap trap(display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count) || trap.failed()) return std::nullopt;
    if (children) XFree(children);
    return parent;
}

std::optional<unsigned long> focus_window(Connection& connection) {
    Display* display = connection.display();
    Window focus = 0;
    int revert = 0;
    {
        ErrorTrap trap(display);
        XGetInputFocus(display, &focus, &revert);
        if (trap.failed()) return std::nullopt;
    }
    if (focus == 0) return std::nullopt;
    if (focus == pointer_root) return window_under_pointer(connection);
    return focus;
}

bool focus_inside(Connection& connection, std::int64_t window_id) {
    Display* display = connection.display();
    const auto target = static_cast<Window>(window_id);
    auto found = focus_window(connection);
    if (!found) return false;
    Window focus = *found;
    for (int depth = 0; depth < 64 && focus != 0; ++depth) {
        if (focus == target) return true;
        if (focus == connection.root()) return false;
        auto parent = parent_of(display, focus);
        if (!parent) return false;
        focus = *parent;
    }
    return false;
}

bool await_focus_inside(Connection& connection, std::int64_t window_id, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (focus_inside(connection, window_id)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(poll_interval);
    }
}

} // namespace norvalesk::gate::computer::x11
