#pragma once

#include "gate/computer/effect_backend.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

// What each synthetic action posts, as a plain list, so the sequences can be checked without a
// display. Keys are named by X keysym values (this header includes no X11 header).
namespace norvalesk::gate::computer::input {

namespace keysyms {
inline constexpr std::uint32_t tab = 0xff09;
inline constexpr std::uint32_t return_key = 0xff0d;
inline constexpr std::uint32_t escape = 0xff1b;
inline constexpr std::uint32_t left = 0xff51;
inline constexpr std::uint32_t up = 0xff52;
inline constexpr std::uint32_t right = 0xff53;
inline constexpr std::uint32_t down = 0xff54;
inline constexpr std::uint32_t control_left = 0xffe3;
// Code points without a legacy keysym travel as 0x01000000 + the code point.
inline constexpr std::uint32_t unicode_base = 0x01000000;
} // namespace keysyms

// X pointer buttons: 1 is the left button; 4 to 7 are the wheel's up, down, left and right.
namespace buttons {
inline constexpr unsigned left = 1;
inline constexpr unsigned wheel_up = 4;
inline constexpr unsigned wheel_down = 5;
inline constexpr unsigned wheel_left = 6;
inline constexpr unsigned wheel_right = 7;
} // namespace buttons

using computer::Clicks;
enum class Edge { Press, Release };

struct PointerMotion {
    int x = 0;
    int y = 0;
    friend bool operator==(const PointerMotion&, const PointerMotion&) = default;
};

// `click` numbers the press/release pairs of a double click (1, 2); 0 for wheel steps.
struct ButtonEvent {
    unsigned button = 0;
    Edge edge = Edge::Press;
    int click = 0;
    friend bool operator==(const ButtonEvent&, const ButtonEvent&) = default;
};

struct KeyEvent {
    std::uint32_t keysym = 0;
    Edge edge = Edge::Press;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

using InputEvent = std::variant<PointerMotion, ButtonEvent, KeyEvent>;

// Screen points to whole X root coordinates: nearest, halves away from zero, clamped to int.
[[nodiscard]] int screen_coordinate(double value);

[[nodiscard]] std::vector<InputEvent> motion_events(double x, double y);
// A move, then one press/release pair per click, back to back.
[[nodiscard]] std::vector<InputEvent> click_events(Clicks clicks, double x, double y);
// A move, then one wheel step per line: positive vertical lines scroll up, positive horizontal
// lines scroll left (the executor decides the signs); vertical steps come first.
[[nodiscard]] std::vector<InputEvent> scroll_events(std::int32_t vertical, std::int32_t horizontal, double x, double y);
// What the pointer shows once the server has handled posted pointer events: a window manager's
// synchronous button grab (click to focus) holds them back until it lets them through, while
// keys posted next would reach the focused client at once, ahead of the click that was to place
// the caret. The state bits of the buttons pressed must be clear again; where no button with a
// state bit was pressed (a move, sideways wheel steps), the last move's point, clamped to the
// screen, must have been reached.
struct PointerOutcome {
    std::optional<PointerMotion> at;
    unsigned clear_mask = 0; // X core state bits: Button1Mask (1 << 8) to Button5Mask (1 << 12)
};
[[nodiscard]] PointerOutcome pointer_outcome(const std::vector<InputEvent>& events, int screen_width,
                                             int screen_height);
[[nodiscard]] bool pointer_reached(const PointerOutcome& outcome, int x, int y, unsigned state);

// The key vocabulary's codes to X keysyms; none for a code outside it.
[[nodiscard]] std::optional<std::uint32_t> keysym_for_key_code(std::uint16_t code);
// Key down and up, wrapped in Control when asked (the Command modifier on Linux).
[[nodiscard]] std::vector<InputEvent> key_press_events(std::uint32_t keysym, Command command);

// The keysym that types one character whatever the keyboard layout: Latin-1 as itself, line
// breaks and tabs as their keys, everything else as a Unicode keysym.
[[nodiscard]] std::uint32_t keysym_for_character(char32_t character);
[[nodiscard]] std::vector<std::uint32_t> keysyms_for_text(std::string_view utf8);
// A key the keymap already has: its keycode, pressed with Shift when the keysym sits on the
// shifted level.
struct HeldKey {
    std::uint8_t keycode = 0;
    bool shift = false;
    friend bool operator==(const HeldKey&, const HeldKey&) = default;
};
// One typed character: a key of the keymap, or else the spare keycode `slot` remapped to it.
struct TypedKey {
    std::uint32_t keysym = 0;
    std::optional<HeldKey> held;
    std::size_t slot = 0;
    friend bool operator==(const TypedKey&, const TypedKey&) = default;
};
struct SlotMapping {
    std::size_t slot = 0;
    std::uint32_t keysym = 0;
    friend bool operator==(const SlotMapping&, const SlotMapping&) = default;
};
// Keys posted back to back; `remaps` go to the server before them. Between batches the typing
// checks where the focus is, so a batch is also the most that can land in the wrong place.
struct TypingBatch {
    std::vector<SlotMapping> remaps;
    std::vector<TypedKey> keys;
    friend bool operator==(const TypingBatch&, const TypingBatch&) = default;
};
using KeyLookup = std::function<std::optional<HeldKey>(std::uint32_t keysym)>;

// Plans a text's keys: keysyms the keymap has are pressed with their own keys, and only the
// others borrow one of `slots` spare keycodes, each remapped once for as long as it is not
// needed for another keysym (slots not used before are all mapped with the first batch); the
// caller gives the slots back once, at the end. A batch holds at
// most `batch_limit` keys and ends after Return or Tab, which may move the focus; a slot is
// never remapped while keys of the same batch use it. None when a keysym needs a slot and there
// are none.
[[nodiscard]] std::optional<std::vector<TypingBatch>> plan_typing(const std::vector<std::uint32_t>& keysyms,
                                                                  const KeyLookup& lookup, std::size_t slots,
                                                                  std::size_t batch_limit);

} // namespace norvalesk::gate::computer::input
