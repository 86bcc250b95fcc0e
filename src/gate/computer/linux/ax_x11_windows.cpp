/*
 * Answers questions about X windows over one display connection that the object owns: a window's
 * geometry, title and pid, the active window, the window at a point, and the accessibility bus
 * address. Each query reads the server afresh and keeps nothing between calls. A missing window or
 * property comes back as an empty optional, so callers must check before use.
 */
#include "gate/computer/linux/ax_x11_windows.hpp"

#include "gate/computer/linux/x11.hpp"
#include "gate/computer/linux/x11_connection.hpp"
#include "gate/computer/linux/x11_stacking.hpp"

#include <limits>

namespace norvalesk::gate::computer::ax {

namespace {

// The test is looser than the 29 bits named below: it lets through whatever fits 32 bits, and a
// wrong number in that range is left for the X requests in facts() to reject.
bool fits_window_id(std::int64_t window_id) {
    // X ids are 29-bit; anything else can only be a stale or made-up number.
    return window_id > 0 && window_id <= std::numeric_limits<std::uint32_t>::max();
}

} // namespace

std::unique_ptr<XWindows> XWindows::open() {
    auto connection = x11::Connection::open({});
    if (!connection) return nullptr;
    return std::unique_ptr<XWindows>(new XWindows(std::move(*connection)));
}

XWindows::XWindows(std::unique_ptr<x11::Connection> connection) : m_connection(std::move(connection)) {}

// Defined here because the header only forward-declares x11::Connection, and unique_ptr needs the
// complete type to delete it.
XWindows::~XWindows() = default;

std::optional<WindowFacts> XWindows::facts(std::int64_t window_id) {
    if (!fits_window_id(window_id)) return std::nullopt;
    x11::Connection& connection = *m_connection;
    Display* display = connection.display();
    const auto window = static_cast<Window>(window_id);
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    {
        // The window can vanish between the two requests, so each one is checked on its own.
        x11::ErrorTrap trap(display);
        Window child = 0;
        if (!XGetWindowAttributes(display, window, &attributes) || trap.failed()) return std::nullopt;
        // The attributes give a position relative to the parent, which may be the window manager's
        // decoration. Translating the window's own (0, 0) gives the client area's origin in root
        // coordinates.
        if (!XTranslateCoordinates(display, window, connection.root(), 0, 0, &x, &y, &child) || trap.failed())
            return std::nullopt;
    }
    WindowFacts facts;
    facts.bounds = ElementFrame{static_cast<double>(x), static_cast<double>(y), static_cast<double>(attributes.width),
                                static_cast<double>(attributes.height)};
    // Title and pid are optional: a window without them still yields its bounds. The UTF-8 title
    // is preferred, with the older WM_NAME as the fallback.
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
    // The length counts 32-bit units, so 1024 reads at most 4096 bytes.
    const int status = XGetWindowProperty(display, connection.root(), connection.atom("AT_SPI_BUS"), 0, 1024,
                                          x11::x_false, XA_STRING, &actual_type, &format, &count, &remaining, &data);
    std::optional<std::string> address;
    // With format 8 the item count is the byte count. The bytes are copied into the string before
    // XFree releases them.
    if (status == 0 && !trap.failed() && data && actual_type == XA_STRING && format == 8 && count > 0)
        address.emplace(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return address;
}

std::optional<std::int64_t> XWindows::active_window() {
    x11::Connection& connection = *m_connection;
    auto active = connection.cardinals(connection.root(), connection.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    // A zero id means that no window is active.
    if (!active || active->empty() || (*active)[0] == 0) return std::nullopt;
    return static_cast<std::int64_t>((*active)[0]);
}

std::optional<std::int64_t> XWindows::window_at(double x, double y) {
    return x11::top_client_at(*m_connection, x, y);
}

} // namespace norvalesk::gate::computer::ax
