#include "gate/computer/linux/input_events.hpp"

#include "gate/computer/tool_elements.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

namespace norvalesk::gate::computer::input {

int screen_coordinate(double value) {
    if (std::isnan(value)) return 0;
    double rounded = std::round(value); // halves away from zero
    if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(rounded);
}

std::vector<InputEvent> motion_events(double x, double y) {
    return {PointerMotion{screen_coordinate(x), screen_coordinate(y)}};
}

std::vector<InputEvent> click_events(Clicks clicks, double x, double y) {
    auto events = motion_events(x, y);
    const int count = clicks == Clicks::Double ? 2 : 1;
    for (int click = 1; click <= count; ++click) {
        events.emplace_back(ButtonEvent{buttons::left, Edge::Press, click});
        events.emplace_back(ButtonEvent{buttons::left, Edge::Release, click});
    }
    return events;
}

std::vector<InputEvent> scroll_events(std::int32_t vertical, std::int32_t horizontal, double x, double y) {
    auto events = motion_events(x, y);
    auto steps = [&](std::int32_t lines, unsigned positive, unsigned negative) {
        const unsigned button = lines > 0 ? positive : negative;
        const auto count = std::llabs(static_cast<long long>(lines));
        for (long long i = 0; i < count; ++i) {
            events.emplace_back(ButtonEvent{button, Edge::Press, 0});
            events.emplace_back(ButtonEvent{button, Edge::Release, 0});
        }
    };
    steps(vertical, buttons::wheel_up, buttons::wheel_down);
    steps(horizontal, buttons::wheel_left, buttons::wheel_right);
    return events;
}

PointerOutcome pointer_outcome(const std::vector<InputEvent>& events, int screen_width, int screen_height) {
    PointerOutcome outcome;
    std::optional<PointerMotion> last;
    for (const auto& event : events) {
        if (const auto* motion = std::get_if<PointerMotion>(&event)) last = *motion;
        // Buttons 1 to 5 have state bits 8 to 12; the sideways wheel has none.
        if (const auto* button = std::get_if<ButtonEvent>(&event); button && button->button >= 1 && button->button <= 5)
            outcome.clear_mask |= 1u << (7 + button->button);
    }
    if (last && outcome.clear_mask == 0)
        outcome.at = PointerMotion{std::clamp(last->x, 0, std::max(screen_width - 1, 0)),
                                   std::clamp(last->y, 0, std::max(screen_height - 1, 0))};
    return outcome;
}

bool pointer_reached(const PointerOutcome& outcome, int x, int y, unsigned state) {
    if ((state & outcome.clear_mask) != 0) return false;
    return !outcome.at || (outcome.at->x == x && outcome.at->y == y);
}

std::optional<std::uint32_t> keysym_for_key_code(std::uint16_t code) {
    switch (code) {
    case 0: return 'a';
    case 8: return 'c';
    case 9: return 'v';
    case 7: return 'x';
    case 6: return 'z';
    case 48: return keysyms::tab;
    case 53: return keysyms::escape;
    case 36: return keysyms::return_key;
    case 126: return keysyms::up;
    case 125: return keysyms::down;
    case 123: return keysyms::left;
    case 124: return keysyms::right;
    default: return std::nullopt;
    }
}

std::vector<InputEvent> key_press_events(std::uint32_t keysym, Command command) {
    std::vector<InputEvent> events;
    if (command == Command::With) events.emplace_back(KeyEvent{keysyms::control_left, Edge::Press});
    events.emplace_back(KeyEvent{keysym, Edge::Press});
    events.emplace_back(KeyEvent{keysym, Edge::Release});
    if (command == Command::With) events.emplace_back(KeyEvent{keysyms::control_left, Edge::Release});
    return events;
}

std::uint32_t keysym_for_character(char32_t character) {
    if (character == U'\n' || character == U'\r') return keysyms::return_key;
    if (character == U'\t') return keysyms::tab;
    if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff))
        return static_cast<std::uint32_t>(character);
    return keysyms::unicode_base | static_cast<std::uint32_t>(character);
}

std::vector<std::uint32_t> keysyms_for_text(std::string_view utf8) {
    std::vector<std::uint32_t> out;
    for (char32_t character : decode_utf8(utf8)) out.push_back(keysym_for_character(character));
    return out;
}

std::vector<std::vector<std::uint32_t>> typing_batches(const std::vector<std::uint32_t>& keysyms, std::size_t slots) {
    std::vector<std::vector<std::uint32_t>> batches;
    if (slots == 0) return batches;
    std::set<std::uint32_t> distinct;
    for (auto keysym : keysyms) {
        if (batches.empty() || (!distinct.contains(keysym) && distinct.size() == slots)) {
            batches.emplace_back();
            distinct.clear();
        }
        distinct.insert(keysym);
        batches.back().push_back(keysym);
    }
    return batches;
}

} // namespace norvalesk::gate::computer::input
