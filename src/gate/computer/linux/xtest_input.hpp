#pragma once

#include "gate/computer/effect_backend.hpp"
#include "gate/computer/linux/input_events.hpp"

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

namespace norvalesk::gate::computer::x11 {
class Connection;
}

namespace norvalesk::gate::computer::input {

// Posts synthetic pointer and keyboard events through XTest on a connection it does not own.
// Text is typed through spare keycodes (keycodes without any keysym) that are remapped to the
// characters and restored afterwards, so the keyboard layout and modifier state do not matter.
// One thread at a time, like the connection.
class XTestInput {
public:
    explicit XTestInput(x11::Connection& connection);

    [[nodiscard]] Outcome<void> move_pointer(double x, double y);
    [[nodiscard]] Outcome<void> pointer_click(Clicks clicks, double x, double y);
    [[nodiscard]] Outcome<void> scroll(std::int32_t vertical, std::int32_t horizontal, double x, double y);
    [[nodiscard]] Outcome<void> key_press(std::uint16_t key_code, Command command);
    [[nodiscard]] Outcome<void> type_text(std::string_view text);

    // Keycodes that currently carry no keysym and no modifier: the typing slots.
    [[nodiscard]] std::vector<std::uint8_t> spare_keycodes();

private:
    // Pointer events and keys that the keymap already holds.
    [[nodiscard]] Outcome<void> post(const std::vector<InputEvent>& events);
    // Maps each distinct keysym of the run to its own spare keycode, posts the run as press and
    // release pairs, then gives the keycodes back their empty mapping.
    [[nodiscard]] Outcome<void> post_remapped(const std::vector<std::uint32_t>& run,
                                              const std::vector<std::uint8_t>& slots, Command command);

    // Clients read a changed keymap lazily, when they handle the first key event after the
    // change notice, so the mapping must stay until the focused client has handled the keys:
    // a _NET_WM_PING queued behind them answers once it has. Clients that do not answer pings
    // get a fixed pause instead.
    void await_focused_client();
    // Returns once the server has handled the posted pointer events (see `pointer_outcome`), so
    // that keys posted next cannot overtake a click a window manager's grab held back.
    void await_pointer(const std::vector<InputEvent>& events);

    x11::Connection& m_connection;
    bool m_has_xtest = false;
    long m_ping_stamp = 0;
};

// How long the focused client may take to answer the ping behind the typed keys.
inline constexpr std::chrono::milliseconds ping_limit{2000};
// How long a window manager may hold back a click it grabbed.
inline constexpr std::chrono::milliseconds pointer_settle_limit{2000};
// The pause for clients that do not answer pings.
inline constexpr std::chrono::milliseconds keymap_settle{150};

} // namespace norvalesk::gate::computer::input
