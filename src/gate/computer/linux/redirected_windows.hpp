#pragma once

#include "gate/computer/linux/x11.hpp"

#include <chrono>
#include <map>

namespace norvalesk::gate::computer::x11 {

class Connection;

// The top-level windows a connection keeps redirected for capture, and whether each one's
// pixmap holds only pixels its own client painted. A fresh redirect fills the pixmap with what
// the screen showed there, covering windows included, and only the client's repaint replaces
// that; a window that was covered when it was redirected is therefore ready only once XDamage
// reports its client drawing, and again after every unmap, which drops the pixmap.
class RedirectedWindows {
public:
    explicit RedirectedWindows(Connection& connection);
    ~RedirectedWindows();
    RedirectedWindows(const RedirectedWindows&) = delete;
    RedirectedWindows& operator=(const RedirectedWindows&) = delete;

    // Redirects `frame` (the root's child that holds `client`) on first use, and waits up to
    // `wait` for its pixmap to be the client's own. False when it is not by then.
    [[nodiscard]] bool ready(Window frame, Window client, std::chrono::milliseconds wait);

private:
    struct Entry {
        Damage damage = 0;
        bool painted = false;
    };
    [[nodiscard]] bool redirect(Window frame, Window client);
    // Handles the damage and structure events queued so far; true when any damage arrived.
    bool drain();

    Connection& m_connection;
    int m_damage_event = -1; // -1: no XDamage, so only an uncovered window is ever ready
    std::map<Window, Entry> m_entries;
};

// Whether the whole top-level is on the screen with no viewable window above it: then what the
// screen shows there is the client's own drawing.
[[nodiscard]] bool shows_whole(Connection& connection, Window frame);

// How long a first capture waits for the client to repaint what the redirect exposed.
inline constexpr std::chrono::milliseconds repaint_wait{1500};
// Drawing done with no more damage for this long counts as one finished repaint.
inline constexpr std::chrono::milliseconds repaint_quiet{30};

} // namespace norvalesk::gate::computer::x11
