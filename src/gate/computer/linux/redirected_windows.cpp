#include "gate/computer/linux/redirected_windows.hpp"

#include "gate/computer/linux/x11_connection.hpp"

#include <optional>

#include <poll.h>

namespace norvalesk::gate::computer::x11 {

namespace {

struct Rect {
    long x = 0, y = 0, width = 0, height = 0;
};

bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

} // namespace

bool shows_whole(Connection& connection, Window frame) {
    Display* display = connection.display();
    ErrorTrap trap(display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, connection.root(), &root, &parent, &children, &count) || trap.failed()) return false;
    auto rect_of = [&](Window window, bool& viewable) {
        XWindowAttributes attributes{};
        viewable = XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
        return Rect{attributes.x, attributes.y, attributes.width + 2L * attributes.border_width,
                    attributes.height + 2L * attributes.border_width};
    };
    bool whole = false;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] != frame) continue;
        bool viewable = false;
        const Rect own = rect_of(frame, viewable);
        const Rect screen{0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
        whole = viewable && own.x >= 0 && own.y >= 0 && own.x + own.width <= screen.width &&
                own.y + own.height <= screen.height;
        // The root's children come bottom to top: everything after the frame is above it.
        for (unsigned above = i + 1; whole && above < count; ++above) {
            bool shown = false;
            const Rect other = rect_of(children[above], shown);
            if (shown && overlap(own, other)) whole = false;
        }
        break;
    }
    if (children) XFree(children);
    return whole && !trap.failed();
}

RedirectedWindows::RedirectedWindows(Connection& connection) : m_connection(connection) {
    int event_base = 0, error_base = 0;
    if (XDamageQueryExtension(connection.display(), &event_base, &error_base))
        m_damage_event = event_base + XDamageNotify;
}

RedirectedWindows::~RedirectedWindows() {
    Display* display = m_connection.display();
    ErrorTrap trap(display);
    for (const auto& [frame, entry] : m_entries)
        if (entry.damage) XDamageDestroy(display, entry.damage);
    XSync(display, x_false);
}

bool RedirectedWindows::redirect(Window frame, Window client) {
    Display* display = m_connection.display();
    Entry entry;
    ServerGrab grab(display);
    ErrorTrap trap(display);
    // A compositing manager's redirect is older than this capture: its pixmap was painted.
    Pixmap existing = XCompositeNameWindowPixmap(display, frame);
    XSync(display, x_false);
    const bool composited = !trap.failed() && existing;
    if (existing && composited) XFreePixmap(display, existing);
    ErrorTrap own(display);
    entry.painted = composited || shows_whole(m_connection, frame);
    if (m_damage_event >= 0) entry.damage = XDamageCreate(display, client, XDamageReportNonEmpty);
    XSelectInput(display, frame, StructureNotifyMask);
    XCompositeRedirectWindow(display, frame, CompositeRedirectAutomatic);
    XSync(display, x_false);
    if (own.failed()) {
        if (entry.damage) XDamageDestroy(display, entry.damage);
        return false;
    }
    // Still inside the grab, so no client has drawn yet: the damage queued now is the server's
    // own copy into the new pixmap. Once the grab ends, every report is the client's repaint,
    // and none of it may be dropped here.
    XEvent event;
    while (m_damage_event >= 0 && XCheckTypedEvent(display, m_damage_event, &event)) {
        const auto& notice = reinterpret_cast<const XDamageNotifyEvent&>(event);
        XDamageSubtract(display, notice.damage, 0, 0);
        if (notice.damage == entry.damage) continue;
        for (auto& [other, known] : m_entries)
            if (known.damage == notice.damage) known.painted = true;
    }
    m_entries[frame] = entry;
    return true;
}

bool RedirectedWindows::drain() {
    Display* display = m_connection.display();
    bool damaged = false;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (m_damage_event >= 0 && event.type == m_damage_event) {
            const auto& notice = reinterpret_cast<const XDamageNotifyEvent&>(event);
            ErrorTrap trap(display);
            XDamageSubtract(display, notice.damage, 0, 0);
            for (auto& [frame, entry] : m_entries)
                if (entry.damage == notice.damage) entry.painted = damaged = true;
        } else if (event.type == UnmapNotify || event.type == MapNotify) {
            // The pixmap goes with the mapping; the next one starts as a copy of the screen.
            const Window window = event.type == UnmapNotify ? event.xunmap.window : event.xmap.window;
            if (auto entry = m_entries.find(window); entry != m_entries.end()) entry->second.painted = false;
        } else if (event.type == DestroyNotify) {
            m_entries.erase(event.xdestroywindow.window);
        }
    }
    return damaged;
}

bool RedirectedWindows::ready(Window frame, Window client, std::chrono::milliseconds wait) {
    drain();
    if (!m_entries.contains(frame) && !redirect(frame, client)) return false;
    if (m_entries.at(frame).painted) return true;

    Display* display = m_connection.display();
    const auto until = std::chrono::steady_clock::now() + wait;
    std::optional<std::chrono::steady_clock::time_point> quiet_from;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (drain()) quiet_from = now;
        auto entry = m_entries.find(frame);
        if (entry == m_entries.end()) return false;
        if (entry->second.painted && quiet_from && now - *quiet_from >= repaint_quiet) return true;
        if (now >= until) return false;
        XFlush(display);
        pollfd readable{ConnectionNumber(display), POLLIN, 0};
        poll(&readable, 1, 5);
    }
}

} // namespace norvalesk::gate::computer::x11
