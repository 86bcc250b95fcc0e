/*
 * Pins the pure functions that turn clicks, moves, scrolls, key presses and text into lists of
 * input events, with no display involved. Pointer actions start with a motion and go on with press
 * and release pairs; pointer_outcome() and pointer_reached() then tell from a pointer reading
 * whether such a list has been handled. Text goes from characters to keysyms, and plan_typing()
 * splits those into batches using a keymap lookup and a number of spare slots. Expected values are
 * spelled out as whole lists, so order matters as much as content.
 */
#include "gate/computer/actions.hpp"
#include "gate/computer/linux/input_events.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace norvalesk::gate::computer::input {
namespace {

using Events = std::vector<InputEvent>;

// Clicks number their pairs from 1, and a double click's second pair carries 2; wheel steps keep
// the default 0.
ButtonEvent press(unsigned button, int click = 0) { return {button, Edge::Press, click}; }
ButtonEvent release(unsigned button, int click = 0) { return {button, Edge::Release, click}; }
KeyEvent key_down(std::uint32_t keysym) { return {keysym, Edge::Press}; }
KeyEvent key_up(std::uint32_t keysym) { return {keysym, Edge::Release}; }

TEST(InputEventsTest, ClicksAreAMoveThenOnePairPerClick) {
    EXPECT_EQ(click_events(Clicks::Single, 125, 210),
              (Events{PointerMotion{125, 210}, press(1, 1), release(1, 1)}));
    EXPECT_EQ(click_events(Clicks::Double, 125, 210),
              (Events{PointerMotion{125, 210}, press(1, 1), release(1, 1), press(1, 2), release(1, 2)}));
}

TEST(InputEventsTest, ScreenPointsRoundToWholeRootCoordinates) {
    struct Case {
        double point;
        int expected;
    };
    // Halves round away from zero, so 10.5 gives 11 and -0.5 gives -1. Values beyond the int range
    // are clamped to its ends, since converting such a double to int directly is undefined in C++.
    for (auto [point, expected] : {Case{10.49, 10}, Case{10.5, 11}, Case{-0.5, -1}, Case{-2.4, -2}, Case{1e12, INT_MAX},
                                   Case{-1e12, INT_MIN}}) {
        EXPECT_EQ(screen_coordinate(point), expected) << point;
    }
    EXPECT_EQ(motion_events(99.5, 0.4), (Events{PointerMotion{100, 0}}));
}

TEST(InputEventsTest, ScrollStepsOneWheelPressPerLineVerticalFirst) {
    struct Case {
        std::int32_t vertical;
        std::int32_t horizontal;
        Events after_move;
    };
    // The sign picks the button: 4 and 5 for positive and negative vertical steps, 6 and 7 for
    // positive and negative horizontal ones. The amount is the number of pairs, and 0, 0 leaves
    // only the move.
    const Case cases[] = {
        {2, 0, {press(4), release(4), press(4), release(4)}},
        {-1, 0, {press(5), release(5)}},
        {0, 1, {press(6), release(6)}},
        {0, -2, {press(7), release(7), press(7), release(7)}},
        {-1, 1, {press(5), release(5), press(6), release(6)}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        Events expected{PointerMotion{5, 6}};
        expected.insert(expected.end(), c.after_move.begin(), c.after_move.end());
        EXPECT_EQ(scroll_events(c.vertical, c.horizontal, 5, 6), expected) << c.vertical << "," << c.horizontal;
    }
}

TEST(InputEventsTest, APointerActionIsDoneWhenItsButtonsAreUpOrItsMoveArrived) {
    // Bits of the X pointer state mask. It has bits for buttons 1 to 5 only, so a sideways step on
    // button 6 or 7 can't be seen as held.
    constexpr unsigned button1 = 1u << 8, button3 = 1u << 10, button4 = 1u << 11, button5 = 1u << 12;
    struct Case {
        const char* what;
        Events events;
        int x, y;
        unsigned state;
        bool reached;
    };
    // An action with buttons 1 to 5 is judged by its own button bits and ignores the position. A
    // plain move or a sideways scroll is judged by position instead. In the off-screen case,
    // (5000, -20) on a 1920 × 1080 screen is awaited at (1919, 0); waiting for the raw point would
    // never end.
    const Case cases[] = {
        {"a click whose release was handled", click_events(Clicks::Single, 50, 60), 50, 60, 0, true},
        {"a click held back after its press", click_events(Clicks::Single, 50, 60), 50, 60, button1, false},
        {"a click's point is not checked", click_events(Clicks::Single, 50, 60), 7, 7, 0, true},
        {"another button held does not matter", click_events(Clicks::Double, 50, 60), 50, 60, button3, true},
        {"a wheel step still down", scroll_events(-1, 0, 5, 5), 5, 5, button5, false},
        {"wheel steps handled", scroll_events(2, 0, 5, 5), 5, 5, 0, true},
        {"a move not yet handled", motion_events(300, 200), 10, 10, 0, false},
        {"a move handled", motion_events(300, 200), 300, 200, button4, true},
        {"sideways steps wait for their move", scroll_events(0, 3, 40, 40), 0, 0, 0, false},
        {"sideways steps after their move", scroll_events(0, 3, 40, 40), 40, 40, 0, true},
        {"a move off the screen ends at its edge", motion_events(5000, -20), 1919, 0, 0, true},
        {"keys alone wait for nothing", key_press_events('a', Command::Without), 1, 1, button1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pointer_reached(pointer_outcome(c.events, 1920, 1080), c.x, c.y, c.state), c.reached) << c.what;
}

TEST(InputEventsTest, EveryKeyNameOfTheVocabularyHasItsKeysym) {
    struct Case {
        const char* name;
        std::uint32_t keysym;
    };
    // Names are matched without regard to case, and arrows are accepted bare or with an "arrow-"
    // or "arrow_" prefix. Each name goes through key_code() first, so the two tables are checked
    // against each other.
    for (auto [name, keysym] : {Case{"a", 'a'}, Case{"C", 'c'}, Case{"v", 'v'}, Case{"x", 'x'}, Case{"z", 'z'},
                                Case{"tab", keysyms::tab}, Case{"Escape", keysyms::escape},
                                Case{"enter", keysyms::return_key}, Case{"arrow-up", keysyms::up},
                                Case{"down", keysyms::down}, Case{"Left", keysyms::left},
                                Case{"arrow_right", keysyms::right}}) {
        auto code = key_code(name);
        ASSERT_TRUE(code.has_value()) << name;
        EXPECT_EQ(keysym_for_key_code(*code), std::optional<std::uint32_t>(keysym)) << name;
    }
    // Codes outside the vocabulary give nullopt rather than some default key.
    for (std::uint16_t unknown : {1, 2, 49, 127, 0xffff}) EXPECT_FALSE(keysym_for_key_code(unknown)) << unknown;
}

TEST(InputEventsTest, ControlWrapsTheKeyOnlyWhenAsked) {
    EXPECT_EQ(key_press_events('a', Command::Without), (Events{key_down('a'), key_up('a')}));
    // Control goes down first and comes up last, so the key's press and release both happen while
    // it is held.
    EXPECT_EQ(key_press_events('a', Command::With),
              (Events{key_down(keysyms::control_left), key_down('a'), key_up('a'), key_up(keysyms::control_left)}));
}

TEST(InputEventsTest, CharactersBecomeLayoutFreeKeysyms) {
    struct Case {
        char32_t character;
        std::uint32_t keysym;
    };
    // Printable ASCII and Latin-1 characters are their own keysyms, as á is 0xe1. Others are
    // 0x1000000 plus the code point: € is U+20AC and becomes 0x10020ac. Line feed and carriage
    // return both become Return, and DEL takes the offset form because it is not printable.
    for (auto [character, keysym] :
         {Case{U'a', 0x61}, Case{U'Z', 0x5a}, Case{U' ', 0x20}, Case{U'~', 0x7e}, Case{U'á', 0xe1}, Case{U'ç', 0xe7},
          Case{U'ã', 0xe3}, Case{U'\u00a0', 0xa0}, Case{U'€', 0x10020ac}, Case{U'ő', 0x1000151},
          Case{U'😀', 0x101f600}, Case{U'\n', keysyms::return_key}, Case{U'\r', keysyms::return_key},
          Case{U'\t', keysyms::tab}, Case{U'\x7f', 0x100007f}}) {
        EXPECT_EQ(keysym_for_character(character), keysym) << static_cast<std::uint32_t>(character);
    }
    // One keysym per character, not per UTF-8 byte: á and € take several bytes each but yield one
    // entry.
    EXPECT_EQ(keysyms_for_text("Olá €"), (std::vector<std::uint32_t>{'O', 'l', 0xe1, ' ', 0x10020ac}));
    EXPECT_TRUE(keysyms_for_text("").empty());
}

// The keymap of these cases has the lower-case letters unshifted, 'A' shifted, Return and Tab;
// nothing else.
std::optional<HeldKey> small_keymap(std::uint32_t keysym) {
    // Letters take consecutive keycodes from 38 for 'a' to 63 for 'z', clear of the 36 and 23 used
    // for Return and Tab.
    if (keysym >= 'a' && keysym <= 'z') return HeldKey{static_cast<std::uint8_t>(keysym - 'a' + 38), false};
    // Shares keycode 38 with 'a' and differs only by needing Shift, so a plan has to keep the
    // flag.
    if (keysym == 'A') return HeldKey{38, true};
    if (keysym == keysyms::return_key) return HeldKey{36, false};
    if (keysym == keysyms::tab) return HeldKey{23, false};
    return std::nullopt;
}

// A key the keymap has carries slot index 0, which means nothing while the held key is set.
TypedKey held(char letter) { return TypedKey{static_cast<std::uint32_t>(letter), small_keymap(letter), 0}; }
// A key without a held key is typed through the spare slot at this index.
TypedKey slot(std::uint32_t keysym, std::size_t index) { return TypedKey{keysym, std::nullopt, index}; }

TEST(InputEventsTest, TypingUsesTheKeymapsOwnKeysAndRemapsOnlyWhatItLacks) {
    using Batches = std::vector<TypingBatch>;
    constexpr std::uint32_t a_acute = 0xe1, c_cedilla = 0xe7, a_tilde = 0xe3;
    constexpr auto ret = keysyms::return_key;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> text;
        std::size_t slots;
        std::size_t limit;
        std::optional<Batches> plan;
    };
    // Each batch pairs the remappings made before it with the keys it types. In the slot reuse
    // case á and ç fill slots 0 and 1, so ã can't be placed without changing a key the batch still
    // uses. A second batch therefore starts, ã takes slot 0, and á, now lost, is mapped again to
    // slot 1. One keysym that cannot be placed voids the whole plan, even though 'a' before it
    // could be typed, while empty text gives an empty plan and not nullopt.
    const Case cases[] = {
        {"all in the keymap: no remapping", {'a', 'A', 'b'}, 2, 20, Batches{{{}, {held('a'), held('A'), held('b')}}}},
        {"each missing keysym is remapped once and reused",
         {a_acute, 'c', a_acute, c_cedilla},
         2,
         20,
         Batches{{{{0, a_acute}, {1, c_cedilla}}, {slot(a_acute, 0), held('c'), slot(a_acute, 0), slot(c_cedilla, 1)}}}},
        {"Return ends its batch", {'a', ret, 'b'}, 1, 20,
         Batches{{{}, {held('a'), TypedKey{ret, small_keymap(ret), 0}}}, {{}, {held('b')}}}},
        {"a fresh slot is mapped with the first batch", {'a', ret, a_acute}, 1, 20,
         Batches{{{{0, a_acute}}, {held('a'), TypedKey{ret, small_keymap(ret), 0}}}, {{}, {slot(a_acute, 0)}}}},
        {"the limit cuts batches", {'a', 'b', 'c'}, 0, 2, Batches{{{}, {held('a'), held('b')}}, {{}, {held('c')}}}},
        {"a slot is remapped only in a batch that does not use it",
         {a_acute, c_cedilla, a_tilde, a_acute},
         2,
         20,
         Batches{{{{0, a_acute}, {1, c_cedilla}}, {slot(a_acute, 0), slot(c_cedilla, 1)}},
                 {{{0, a_tilde}, {1, a_acute}}, {slot(a_tilde, 0), slot(a_acute, 1)}}}},
        {"no slots for a missing keysym", {'a', a_acute}, 0, 20, std::nullopt},
        {"nothing to type", {}, 2, 20, Batches{}},
    };
    for (const auto& c : cases) EXPECT_EQ(plan_typing(c.text, small_keymap, c.slots, c.limit), c.plan) << c.what;
}

} // namespace
} // namespace norvalesk::gate::computer::input
