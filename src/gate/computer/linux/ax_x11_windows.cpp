#include "gate/computer/linux/ax_x11_windows.hpp"

#include "gate/computer/linux/x11.hpp"
#include "gate/computer/linux/x11_connection.hpp"

#include <limits>

namespace norvalesk::gate::computer::ax {

namespace {

bool fits_window_id(std::int64_t window_id) {
    // X ids are 29-bit; anything else can only be a stale or made-up number.
    return window_id > 0 && window_id <= std::numeric_limits<std::uint32_t>::max();
}

bool has_wm_state(x11::Connection& connection, Window window) {
    return connection.cardinals(window, connection.atom("WM_STATE"), connection.atom("WM_STATE")).has_value();
}

std::optional<Window> client_below(x11::Connection& connection, Window window, int depth) {
    if (has_wm_state(connection, window)) return window;
    if (depth == 0) return std::nullopt;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    x11::ErrorTrap trap(connection.display());
    if (!XQueryTree(connection.display(), window, &root, &parent, &children, &count) || trap.failed())
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) found = client_below(connection, children[i], depth - 1);
    if (children) XFree(children);
    return found;
}

} // namespace

std::unique_ptr<XWindows> XWindows::open() {
    auto connection = x11::Connection::open({});
    if (!connection) return nullptr;
    return std::unique_ptr<XWindows>(new XWindows(std::move(*connection)));
}

XWindows::XWindows(std::unique_ptr<x11::Connection> connection) : m_connection(std::move(connection)) {}

XWindows::~XWindows() = default;

std::optional<WindowFacts> XWindows::facts(std::int64_t window_id) {
    if (!fits_window_id(window_id)) return std::nullopt;
    x11::Connection& connection = *m_connection;
    Display* display = connection.display();
    const auto window = static_cast<Window>(window_id);
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    {
        x11::ErrorTrap trap(display);
        Window child = 0;
        if (!XGetWindowAttributes(display, window, &attributes) || trap.failed()) return std::nullopt;
        if (!XTranslateCoordinates(display, window, connection.root(), 0, 0, &x, &y, &child) || trap.failed())
            return std::nullopt;
    }
    WindowFacts facts;
    facts.bounds = ElementFrame{static_cast<double>(x), static_cast<double>(y), static_cast<double>(attributes.width),
                                static_cast<double>(attributes.height)};
    facts.title = connection.utf8_property(window, connection.atom("_NET_WM_NAME"));
    if (!facts.title) facts.title = connection.text_property(window, XA_WM_NAME);
    if (auto pid = connection.cardinals(window, connection.atom("_NET_WM_PID"), XA_CARDINAL); pid && !pid->empty())
        facts.pid = static_cast<std::int32_t>((*pid)[0]);
    return facts;
}

std::optional<std::string> XWindows::accessibility_bus_address() {
    x11::Connection& connection = *m_connection;
    Display* display = connection.display();
    x11::ErrorTrap trap(display);
    Atom actual_type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, connection.root(), connection.atom("AT_SPI_BUS"), 0, 1024,
                                          x11::x_false, XA_STRING, &actual_type, &format, &count, &remaining, &data);
    std::optional<std::string> address;
    if (status == 0 && !trap.failed() && data && actual_type == XA_STRING && format == 8 && count > 0)
        address.emplace(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return address;
}

std::optional<std::int64_t> XWindows::active_window() {
    x11::Connection& connection = *m_connection;
    auto active = connection.cardinals(connection.root(), connection.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (!active || active->empty() || (*active)[0] == 0) return std::nullopt;
    return static_cast<std::int64_t>((*active)[0]);
}

std::optional<std::int64_t> XWindows::window_at(double x, double y) {
    x11::Connection& connection = *m_connection;
    Display* display = connection.display();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    {
        x11::ErrorTrap trap(display);
        if (!XQueryTree(display, connection.root(), &root, &parent, &children, &count) || trap.failed())
            return std::nullopt;
    }
    std::optional<std::int64_t> found;
    // The root's children come bottom to top: the first hit from the end is the visible one.
    for (unsigned int i = count; i-- > 0 && !found;) {
        XWindowAttributes attributes{};
        x11::ErrorTrap trap(display); // a window may vanish while the list is read
        if (!XGetWindowAttributes(display, children[i], &attributes) || trap.failed()) continue;
        if (attributes.map_state != IsViewable) continue;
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

} // namespace norvalesk::gate::computer::ax
