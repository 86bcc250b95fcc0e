/*
 * Turns pointer, scroll and keyboard requests into ordered lists of input events, and sends none
 * of them itself. Pointer lists start with a motion, and pointer_outcome() derives from such a
 * list the state that pointer_reached() later compares with an observed position and button mask.
 * For text, keysyms_for_text() produces the keysyms and plan_typing() groups them into batches,
 * assigning spare key slots to those the lookup cannot find.
 */
#include "gate/computer/linux/input_events.hpp"

#include "support/utf8.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace norvalesk::gate::computer::input {

int screen_coordinate(double value) {
    if (std::isnan(value)) return 0;
    double rounded = std::round(value); // halves away from zero
    // The limits are tested before the cast, because converting a double outside the range of int
    // is undefined.
    if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(rounded);
}

std::vector<InputEvent> motion_events(double x, double y) {
    return {PointerMotion{screen_coordinate(x), screen_coordinate(y)}};
}

// A double click gives five events: the motion, then press and release numbered 1, then press and
// release numbered 2.
std::vector<InputEvent> click_events(Clicks clicks, double x, double y) {
    auto events = motion_events(x, y);
    const int count = clicks == Clicks::Double ? 2 : 1;
    for (int click = 1; click <= count; ++click) {
        events.emplace_back(ButtonEvent{buttons::left, Edge::Press, click});
        events.emplace_back(ButtonEvent{buttons::left, Edge::Release, click});
    }
    return events;
}

// Each line becomes one press and release of a wheel button, after the motion that puts the
// pointer in place. Vertical -3 with horizontal 1 gives the motion, six wheel_down events and two
// wheel_left events. Zero lines add nothing.
std::vector<InputEvent> scroll_events(std::int32_t vertical, std::int32_t horizontal, double x, double y) {
    auto events = motion_events(x, y);
    auto steps = [&](std::int32_t lines, unsigned positive, unsigned negative) {
        const unsigned button = lines > 0 ? positive : negative;
        // Widened first, since the absolute value of the smallest 32-bit number does not fit in 32
        // bits.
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

// Describes what should be observable once the events have taken effect. Button 1 sets mask bit 8
// (0x100) and button 4 sets bit 11 (0x800); those bits must be clear again at the end.
PointerOutcome pointer_outcome(const std::vector<InputEvent>& events, int screen_width, int screen_height) {
    PointerOutcome outcome;
    std::optional<PointerMotion> last;
    for (const auto& event : events) {
        if (const auto* motion = std::get_if<PointerMotion>(&event)) last = *motion;
        // Buttons 1 to 5 have state bits 8 to 12; the sideways wheel has none.
        if (const auto* button = std::get_if<ButtonEvent>(&event); button && button->button >= 1 && button->button <= 5)
            outcome.clear_mask |= 1u << (7 + button->button);
    }
    // A position is expected only if no button from 1 to 5 was used. It is clamped to the screen,
    // so x = 2500 on a width of 1920 becomes 1919. The inner max keeps the upper bound from
    // dropping below 0, which std::clamp does not allow.
    if (last && outcome.clear_mask == 0)
        outcome.at = PointerMotion{std::clamp(last->x, 0, std::max(screen_width - 1, 0)),
                                   std::clamp(last->y, 0, std::max(screen_height - 1, 0))};
    return outcome;
}

// With an empty mask and no expected position, this holds at once.
bool pointer_reached(const PointerOutcome& outcome, int x, int y, unsigned state) {
    if ((state & outcome.clear_mask) != 0) return false;
    return !outcome.at || (outcome.at->x == x && outcome.at->y == y);
}

// Code 0 is a real key here, so it cannot serve as a "no key" value. A code outside the table
// yields nothing.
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

// Control goes down first and comes up last, so the key's press and release both happen while it
// is held.
std::vector<InputEvent> key_press_events(std::uint32_t keysym, Command command) {
    std::vector<InputEvent> events;
    if (command == Command::With) events.emplace_back(KeyEvent{keysyms::control_left, Edge::Press});
    events.emplace_back(KeyEvent{keysym, Edge::Press});
    events.emplace_back(KeyEvent{keysym, Edge::Release});
    if (command == Command::With) events.emplace_back(KeyEvent{keysyms::control_left, Edge::Release});
    return events;
}

// Printable Latin-1 characters have keysyms equal to their code points, so U+00E9 stays 0xE9.
// Others, such as U+20AC, are combined with unicode_base.
std::uint32_t keysym_for_character(char32_t character) {
    if (character == U'\n' || character == U'\r') return keysyms::return_key;
    if (character == U'\t') return keysyms::tab;
    if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff))
        return static_cast<std::uint32_t>(character);
    return keysyms::unicode_base | static_cast<std::uint32_t>(character);
}

std::vector<std::uint32_t> keysyms_for_text(std::string_view utf8) {
    std::vector<std::uint32_t> out;
    for (char32_t character : support::decode_utf8(utf8)) out.push_back(keysym_for_character(character));
    return out;
}

// Keysyms keep their order across the batches. With one slot and two different keysyms that the
// lookup misses, the first batch maps the slot and types the first, and a second batch remaps it
// and types the other. An empty input gives an empty plan.
std::optional<std::vector<TypingBatch>> plan_typing(const std::vector<std::uint32_t>& keysyms, const KeyLookup& lookup,
                                                   std::size_t slots, std::size_t batch_limit) {
    std::vector<TypingBatch> batches;
    std::vector<std::optional<std::uint32_t>> held_by(slots); // what each slot is mapped to now
    std::vector<std::size_t> last_batch(slots, 0);           // 1-based batch that last used a slot
    std::map<std::uint32_t, std::optional<HeldKey>> known;
    // Starts true so that the first keysym opens a batch before back() or front() is used.
    bool ends_batch = true;

    for (auto keysym : keysyms) {
        auto [entry, fresh] = known.try_emplace(keysym);
        // Misses are remembered as well as hits, so the lookup runs once per distinct keysym.
        if (fresh) entry->second = lookup(keysym);
        if (ends_batch || batches.back().keys.size() >= batch_limit) batches.emplace_back();
        // Return and tab close their batch: "a", tab, "b" is planned as "a" and tab, then "b".
        ends_batch = keysym == keysyms::return_key || keysym == keysyms::tab;

        if (entry->second) {
            batches.back().keys.push_back(TypedKey{keysym, entry->second, 0});
            continue;
        }
        // Zero slots fail only when the lookup misses a keysym; text it fully covers is still
        // planned.
        if (slots == 0) return std::nullopt;
        auto slot_holding = [&]() -> std::optional<std::size_t> {
            for (std::size_t slot = 0; slot < slots; ++slot)
                if (held_by[slot] == keysym) return slot;
            return std::nullopt;
        };
        // A slot free for remapping: never used, else the one used longest ago outside this batch.
        auto slot_to_take = [&]() -> std::optional<std::size_t> {
            std::optional<std::size_t> chosen;
            for (std::size_t slot = 0; slot < slots; ++slot) {
                if (!held_by[slot]) return slot;
                // A slot already used in this batch must keep its mapping, or the earlier key
                // would type the wrong keysym.
                if (last_batch[slot] == batches.size()) continue;
                if (!chosen || last_batch[slot] < last_batch[*chosen]) chosen = slot;
            }
            return chosen;
        };
        auto slot = slot_holding();
        if (!slot) {
            slot = slot_to_take();
            if (!slot) { // every slot serves this batch: the keysym opens the next one
                // The new batch number exceeds every last_batch entry, so with at least one slot
                // the second attempt succeeds.
                batches.emplace_back();
                slot = slot_to_take();
            }
            // A slot never used before is mapped with the first batch, so a text whose missing
            // keysyms fit the slots costs one remapping however far apart they stand.
            auto& remaps = held_by[*slot] ? batches.back().remaps : batches.front().remaps;
            // Updated only after the remap list is chosen, because the old entry tells a first use
            // from a reuse.
            held_by[*slot] = keysym;
            remaps.push_back(SlotMapping{*slot, keysym});
        }
        last_batch[*slot] = batches.size();
        batches.back().keys.push_back(TypedKey{keysym, std::nullopt, *slot});
    }
    return batches;
}

} // namespace norvalesk::gate::computer::input
