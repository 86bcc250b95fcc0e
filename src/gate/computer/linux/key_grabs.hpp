#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace norvalesk::gate::computer::x11 {
class Connection;
}

namespace norvalesk::gate::computer::input {

// A key as it will be pressed: its keycode, the core modifier state in effect at that moment,
// and the keysym it is named by in a refusal.
struct PressedKey {
    std::uint8_t keycode = 0;
    unsigned modifiers = 0;
    std::uint32_t keysym = 0;

    friend auto operator<=>(const PressedKey&, const PressedKey&) = default;
};

// Which kinds of grab to try. XInput 2 trials take a round trip per key, window and device.
enum class GrabKinds { CoreAndXInput2, CoreOnly };

// Finds the keys another client holds with a passive grab, which would send the press to that
// client instead of the focused window. A passive grab fires on the focus window and on every
// ancestor of it, so each of them is tried, once with a core grab and once with an XInput 2 grab
// per keyboard device: the two kinds never conflict with each other. A grab with AnyModifier is
// found by either attempt at the exact modifiers, and a shortcut held with other modifiers than
// the key is pressed with is not mistaken for one that fires.
class KeyGrabs {
public:
    explicit KeyGrabs(x11::Connection& connection);

    // The first of `keys` that another client holds; call it inside a server grab, so nothing
    // can take a grab between the check and the keys. Every trial grab is released again.
    [[nodiscard]] std::optional<PressedKey> held(const std::vector<PressedKey>& keys,
                                                 GrabKinds kinds = GrabKinds::CoreAndXInput2);

private:
    [[nodiscard]] std::vector<unsigned long> focus_path();
    [[nodiscard]] std::vector<int> keyboard_devices();
    [[nodiscard]] std::optional<PressedKey> held_by_core(const std::vector<PressedKey>& keys,
                                                         const std::vector<unsigned long>& windows);
    [[nodiscard]] std::optional<PressedKey> held_by_xi2(const std::vector<PressedKey>& keys,
                                                        const std::vector<unsigned long>& windows);

    x11::Connection& m_connection;
    bool m_has_xi2 = false;
};

// How far up from the focus window grabs are looked for (any real tree is far shallower).
inline constexpr int focus_path_limit = 64;

} // namespace norvalesk::gate::computer::input
