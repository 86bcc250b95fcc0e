#pragma once

#include "support/result.hpp"

#include "support/linux/x11.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::shell::x11 {

using support::x11::current_time;
using support::x11::key_press;
using support::x11::key_release;
using support::x11::x_false;
using support::x11::x_true;

// An accelerator as the X server sees it: a modifier mask and one key.
struct KeyCombination {
    unsigned int modifiers = 0;
    KeySym key = NoSymbol;
    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// "CmdOrCtrl+Shift+Y": modifiers and one key, joined by "+", case-insensitive. On this desktop
// CmdOrCtrl is Ctrl, Alt/Option is Mod1 and Super/Cmd/Meta is Mod4.
[[nodiscard]] Result<KeyCombination> parse_accelerator(std::string_view accelerator);

enum class KeyEdge { Press, Release };

struct KeyMatch {
    KeyCombination combination;
    KeyEdge edge = KeyEdge::Press;
};

// Passive key grabs on the root window of one display connection. Not thread-safe: every call
// on the thread that owns the connection.
class RootKeyGrabs {
public:
    explicit RootKeyGrabs(Display* display);
    RootKeyGrabs(const RootKeyGrabs&) = delete;
    RootKeyGrabs& operator=(const RootKeyGrabs&) = delete;
    ~RootKeyGrabs();

    // Grabs the combination with every Caps Lock and Num Lock variant. A combination held here
    // already, or grabbed by another client (BadAccess), is refused with nothing left grabbed.
    [[nodiscard]] Status grab(const KeyCombination& combination);
    [[nodiscard]] Status ungrab(const KeyCombination& combination);

    // Whether the event is a press or release of a grabbed combination. A press while the key is
    // already down (auto-repeat) is not reported again.
    [[nodiscard]] std::optional<KeyMatch> match(const XEvent& event);

private:
    struct Grab {
        KeyCombination combination;
        KeyCode code = 0;
        bool down = false;
    };
    [[nodiscard]] std::vector<unsigned int> variants(unsigned int modifiers) const;

    Display* m_display;
    ::Window m_root;
    unsigned int m_num_lock = 0;
    std::vector<Grab> m_grabs;
};

} // namespace norvalesk::shell::x11
