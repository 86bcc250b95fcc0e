/*
 * Opens connections to an X server, turns protocol errors into values callers can test, and reads
 * window properties. Xlib reports errors through one process-wide callback, so opening a
 * connection installs trap_error once, and it gives each error to the innermost live ErrorTrap for
 * that display on the current thread, if there is one. Traps form a chain per thread and must end
 * in the reverse order of their creation, before their display is closed. Each property reader
 * holds a trap while it asks and frees Xlib's buffers itself.
 */
#include "gate/computer/linux/x11_connection.hpp"

#include <mutex>

namespace norvalesk::gate::computer::x11 {

namespace {
// Innermost trap of this thread; the others are reached through m_outer.
thread_local ErrorTrap* active_trap = nullptr;
int (*previous_handler)(Display*, XErrorEvent*) = nullptr;
std::once_flag handler_installed;
// Every client gets the same mask; XRes tells it. Without XRes, the X.Org server's mask for
// its default limit of clients.
unsigned long read_resource_mask(Display* display) {
    // The mask covers the low 21 bits, which a client picks itself. Clearing them from id
    // 0x0440000a leaves the client base 0x04400000.
    constexpr unsigned long xorg_default = 0x001fffff;
    int event_base = 0, error_base = 0;
    if (!XResQueryExtension(display, &event_base, &error_base)) return xorg_default;
    int count = 0;
    XResClient* clients = nullptr;
    // A reported mask of zero is not accepted: client_base would then return the id itself, and
    // each child window would look like another client's.
    unsigned long mask = xorg_default;
    if (XResQueryClients(display, &count, &clients) == 0 && clients && count > 0 && clients[0].resource_mask != 0)
        mask = clients[0].resource_mask;
    if (clients) XFree(clients);
    return mask;
}

} // namespace

int trap_error(Display* display, XErrorEvent* event) {
    // Traps for different displays can be nested, so the search goes outward until the display
    // matches. The trap that takes an error keeps it; an outer trap on the same display does not
    // see it.
    for (ErrorTrap* trap = active_trap; trap; trap = trap->m_outer) {
        if (trap->m_display == display) {
            if (trap->m_errors++ == 0) trap->m_first_code = event->error_code;
            // The cap bounds memory only: later errors still raise m_errors, so failed() stays
            // correct, but their serials are not kept.
            if (trap->m_failed.size() < trapped_serials_limit) trap->m_failed.emplace_back(event->serial, event->error_code);
            return 0;
        }
    }
    // Not ours: Xlib's default handler would exit the process, so only forward to a real one.
    if (previous_handler) return previous_handler(display, event);
    return 0;
}

ErrorTrap::ErrorTrap(Display* display) : m_display(display), m_outer(active_trap) { active_trap = this; }

// A request with a reply has had its error, if any, by the time the reply returned: only
// requests still unanswered need the round trip of XSync.
void ErrorTrap::settle() {
    // If request 41 was the last one processed and 42 is next, 41 + 1 < 42 is false and no round
    // trip is made. After a one-way request 42 the next is 43, so XSync runs and brings in any
    // error.
    if (LastKnownRequestProcessed(m_display) + 1 < NextRequest(m_display)) XSync(m_display, x_false);
}

// Settling must come before unlinking, or a late error from this scope would reach an outer trap
// or the previous handler.
ErrorTrap::~ErrorTrap() {
    settle();
    active_trap = m_outer;
}

bool ErrorTrap::failed() {
    settle();
    return m_errors > 0;
}

int ErrorTrap::error_of(unsigned long serial) {
    settle();
    for (const auto& [failed, code] : m_failed)
        if (failed == serial) return code;
    return 0;
}

Result<std::unique_ptr<Connection>> Connection::open(const std::string& display_name) {
    // Has to run before this thread opens its display, since Xlib sets up a display's locks when
    // it is opened.
    XInitThreads(); // GDK may hold another connection on the main thread
    Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (!display) {
        return failure(display_name.empty() ? std::string("cannot open the X display ($DISPLAY)")
                                            : "cannot open the X display " + display_name);
    }
    // The handler is shared by the whole process, so a second connection must not install it
    // again. Were trap_error kept as its own predecessor, an untrapped error would recurse without
    // end.
    std::call_once(handler_installed, [] {
        previous_handler = XSetErrorHandler(trap_error);
        if (previous_handler == trap_error) previous_handler = nullptr;
    });
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<Connection>(new Connection(display));
}

Connection::Connection(Display* display) : m_display(display), m_root(DefaultRootWindow(display)) {
    int event_base = 0, error_base = 0, major = 0, minor = 2;
    // Version 0.2 of Composite added XCompositeNameWindowPixmap, which window capture depends on:
    // 0.4 and 1.0 pass, 0.1 does not.
    m_has_composite = XCompositeQueryExtension(display, &event_base, &error_base) &&
                      XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2);
    m_has_randr = XRRQueryExtension(display, &event_base, &error_base);
    m_resource_mask = read_resource_mask(display);
}

Connection::~Connection() {
    XCloseDisplay(m_display); // also drops our composite redirects
}

// The atom is created if the server does not know it yet, so asking for a property nobody has set
// still gives a valid name to look up.
Atom Connection::atom(const char* name) { return XInternAtom(m_display, name, x_false); }

std::optional<std::vector<unsigned long>> Connection::cardinals(Window window, Atom property, Atom type) {
    ErrorTrap trap(m_display);
    Atom actual_type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 4 MiB is read. On a type mismatch the call still
    // succeeds but delivers no items, hence the check of actual_type below.
    int status = XGetWindowProperty(m_display, window, property, 0, 1 << 20, x_false, type, &actual_type, &format,
                                    &count, &remaining, &data);
    std::optional<std::vector<unsigned long>> values;
    if (status == 0 && !trap.failed() && data && actual_type == type && format == 32) {
        // Format-32 properties arrive as longs, whatever the width of long.
        auto* longs = reinterpret_cast<unsigned long*>(data);
        // count is in items, not bytes: three window ids fill three longs, 24 bytes where a long
        // has 64 bits.
        values.emplace(longs, longs + count);
    }
    if (data) XFree(data);
    return values;
}

std::optional<std::string> Connection::utf8_property(Window window, Atom property) {
    ErrorTrap trap(m_display);
    const Atom utf8 = atom("UTF8_STRING");
    Atom actual_type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(m_display, window, property, 0, 1 << 16, x_false, utf8, &actual_type, &format,
                                    &count, &remaining, &data);
    std::optional<std::string> text;
    // With format 8, count is the length in bytes, so the text is built from it rather than from a
    // terminator.
    if (status == 0 && !trap.failed() && data && actual_type == utf8 && format == 8)
        text.emplace(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return text;
}

std::optional<std::string> Connection::text_property(Window window, Atom property) {
    ErrorTrap trap(m_display);
    XTextProperty value{};
    std::optional<std::string> text;
    if (XGetTextProperty(m_display, window, &value, property) && !trap.failed() && value.value) {
        char** list = nullptr;
        int count = 0;
        // A negative result is an error, while a positive one counts characters that could not be
        // converted and still comes with a list. Only the first string is used.
        if (Xutf8TextPropertyToTextList(m_display, &value, &list, &count) >= 0 && list) {
            if (count > 0 && list[0]) text.emplace(list[0]);
            XFreeStringList(list);
        }
    }
    if (value.value) XFree(value.value);
    return text;
}

} // namespace norvalesk::gate::computer::x11
