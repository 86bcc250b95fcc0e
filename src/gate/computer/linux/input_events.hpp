#pragma once

#include "gate/computer/effect_backend.hpp"

#include <cstdint>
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

enum class Clicks { Single, Double };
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
// Cuts the keysyms into consecutive runs that each use at most `slots` distinct keysyms, so one
// keyboard remapping serves a whole run. Empty when there are no slots.
[[nodiscard]] std::vector<std::vector<std::uint32_t>> typing_batches(const std::vector<std::uint32_t>& keysyms,
                                                                    std::size_t slots);

} // namespace norvalesk::gate::computer::input
