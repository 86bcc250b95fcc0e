#pragma once

#include "gate/computer/effect_backend.hpp"
#include "gate/computer/linux/input_events.hpp"
#include "gate/computer/linux/key_grabs.hpp"

#include "gate/computer/actions.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace norvalesk::gate::computer::x11 {
class Connection;
}

namespace norvalesk::gate::computer::input {

// What keys must hold while they are posted. Each batch goes out under a server grab, so no
// other client can move the focus or take the keyboard between the check and the keys: focus
// must be inside `window_id` and no other client may hold the keyboard. `between_batches` runs
// outside the grab before every batch and after the last one (unless that one ended with
// Return or Tab, whose moving the focus is the text's own doing); its refusal stops the keys.
struct KeyGuard {
    std::int64_t window_id = 0;
    std::function<Outcome<void>(KeyProgress progress)> between_batches;
};

// Posts synthetic pointer and keyboard events through XTest on a connection it does not own.
// Characters the keymap has are typed with their own keys; the others borrow spare keycodes
// (keycodes without any keysym), remapped as needed and given back once at the end, so every
// remapping (which wakes every client) is paid once per character not in the layout.
// One thread at a time, like the connection.
class XTestInput {
public:
    explicit XTestInput(x11::Connection& connection);

    // Pointer events go out under a server grab, once the pixel they go to is seen to be the
    // granted window's own (see require_pointer_target).
    [[nodiscard]] Outcome<void> move_pointer(double x, double y, std::int64_t window_id);
    [[nodiscard]] Outcome<void> pointer_click(Clicks clicks, double x, double y, std::int64_t window_id);
    [[nodiscard]] Outcome<void> scroll(std::int32_t vertical, std::int32_t horizontal, double x, double y,
                                       std::int64_t window_id);
    // Refuses a chord that another client holds as a global shortcut (a passive grab).
    [[nodiscard]] Outcome<void> key_press(std::uint16_t key_code, Command command, const KeyGuard& guard);
    [[nodiscard]] Outcome<void> type_text(std::string_view text, const KeyGuard& guard);

    // Focus inside `window_id` and the keyboard not held by another client: what every batch
    // requires under its grab, asked here at any time.
    [[nodiscard]] Outcome<void> require_keyboard(std::int64_t window_id, KeyProgress progress);
    // Keycodes that currently carry no keysym and no modifier: the typing slots.
    [[nodiscard]] std::vector<std::uint8_t> spare_keycodes();

private:
    // Pointer events aimed into `window_id`.
    [[nodiscard]] Outcome<void> post(const std::vector<InputEvent>& events, std::int64_t window_id);
    // One batch under a server grab: the guard's X checks, the batch's remappings, its keys.
    [[nodiscard]] Outcome<void> post_batch(const TypingBatch& batch, const std::vector<std::uint8_t>& slots,
                                           Command command, std::int64_t window_id, KeyProgress progress,
                                           std::optional<std::uint32_t> chord);
    // Whether another client holds the keyboard (found by trying to grab it for a moment).
    [[nodiscard]] bool keyboard_held_elsewhere();
    // Every key a batch presses (modifiers included), with the modifier state it is pressed in.
    [[nodiscard]] std::vector<PressedKey> pressed_keys(const TypingBatch& batch, const std::vector<std::uint8_t>& slots,
                                                       Command command);
    // Refuses when another client holds one of the keys: the chord by its name, any other key by its own.
    [[nodiscard]] Outcome<void> require_keys_free(const std::vector<PressedKey>& keys, GrabKinds kinds,
                                                  Command command, std::int64_t window_id, KeyProgress progress,
                                                  std::optional<std::uint32_t> chord);
    // The keys of the keymap at the current modifier state; empty when locked or latched
    // modifiers other than Num Lock would change what keys give (then every key is remapped).
    [[nodiscard]] std::map<std::uint32_t, HeldKey> keymap_keys();
    [[nodiscard]] Outcome<void> run_batches(const std::vector<TypingBatch>& batches,
                                            const std::vector<std::uint8_t>& slots, Command command,
                                            const KeyGuard& guard, std::size_t total,
                                            std::optional<std::uint32_t> chord);
    void map_slots(const std::vector<SlotMapping>& remaps, const std::vector<std::uint8_t>& slots);
    void clear_slots(const std::vector<std::uint8_t>& used);

    // Clients read a changed keymap lazily, when they handle the first key event after the
    // change notice, so the mapping must stay until the focused client has handled the keys:
    // a _NET_WM_PING queued behind them answers once it has. Clients that do not answer pings
    // get a fixed pause instead.
    void await_focused_client();
    // Returns once the server has handled the posted pointer events (see `pointer_outcome`), so
    // that keys posted next cannot overtake a click a window manager's grab held back.
    void await_pointer(const std::vector<InputEvent>& events);

    x11::Connection& m_connection;
    KeyGrabs m_grabs;
    bool m_has_xtest = false;
    long m_ping_stamp = 0;
};

// The most keys posted between two checks of the focus (and of a stop): with one key a few
// milliseconds, a batch ends well within 100 ms.
inline constexpr std::size_t keys_per_batch = 16;

// How long the focused client may take to answer the ping behind the typed keys.
inline constexpr std::chrono::milliseconds ping_limit{2000};
// How long a window manager may hold back a click it grabbed.
inline constexpr std::chrono::milliseconds pointer_settle_limit{2000};
// The pause for clients that do not answer pings.
inline constexpr std::chrono::milliseconds keymap_settle{150};

} // namespace norvalesk::gate::computer::input
