#pragma once

#include "gate/computer/linux/x11.hpp"
#include "support/result.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace norvalesk::gate::computer::x11 {

// Collects the X errors of the current thread while alive; errors of other connections or
// outside a trap go to the handler that was installed before ours (GDK's, in the application).
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Flushes the requests so far and tells whether any of them failed.
    [[nodiscard]] bool failed();
    // The X error code of the first failed request (0 when none failed).
    [[nodiscard]] int first_error_code() const { return m_first_code; }
    // The X error code of the request with this serial (`NextRequest` before it was made), 0 when
    // it succeeded; settles the requests so far. Serials are kept for the first errors only.
    [[nodiscard]] int error_of(unsigned long serial);

private:
    friend int trap_error(Display*, XErrorEvent*);
    void settle();
    Display* m_display;
    ErrorTrap* m_outer;
    int m_errors = 0;
    int m_first_code = 0;
    std::vector<std::pair<unsigned long, int>> m_failed; // serial, error code
};

// How many failed requests a trap remembers by serial.
inline constexpr std::size_t trapped_serials_limit = 4096;

// Holds every other client's requests off while it lives, so nothing moves between a check and
// what it allows; keep it short and never wait on another client inside it.
class ServerGrab {
public:
    explicit ServerGrab(Display* display) : m_display(display) { XGrabServer(display); }
    ~ServerGrab() {
        XUngrabServer(m_display);
        XSync(m_display, x_false);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Display* m_display;
};

class Connection {
public:
    [[nodiscard]] static Result<std::unique_ptr<Connection>> open(const std::string& display_name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display() const { return m_display; }
    Window root() const { return m_root; }
    Atom atom(const char* name);

    // Property readers; nothing when the property is missing, of another type, or the window is gone.
    std::optional<std::vector<unsigned long>> cardinals(Window window, Atom property, Atom type);
    std::optional<std::string> utf8_property(Window window, Atom property);
    // WM_NAME in whatever encoding the client chose, converted to UTF-8.
    std::optional<std::string> text_property(Window window, Atom property);

    bool has_composite() const { return m_has_composite; }
    bool has_randr() const { return m_has_randr; }
    // The bits of an id a client chooses itself; the others are the same for every resource
    // the client creates, wherever it sits in the tree.
    unsigned long resource_mask() const { return m_resource_mask; }

private:
    Connection(Display* display);
    Display* m_display;
    Window m_root;
    bool m_has_composite = false;
    bool m_has_randr = false;
    unsigned long m_resource_mask = 0;
};

} // namespace norvalesk::gate::computer::x11
