/*
 * Checks how a desktop window is paired with one of several accessibility frames. The first test
 * pins overlap() as a ratio between 0 and 1; the second gives best_frame() lists in which place,
 * title, both or neither agree with the window. The answer is an index into the list passed in, or
 * nullopt when no candidate agrees well enough.
 */
#include "gate/computer/linux/ax_window_match.hpp"

#include <gtest/gtest.h>

namespace norvalesk::gate::computer::ax {
namespace {

TEST(AxWindowMatchTest, OverlapIsIntersectionOverUnion) {
    struct Case {
        ElementFrame a, b;
        double expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 1.0},
        {{0, 0, 10, 10}, {5, 0, 10, 10}, 50.0 / 150.0},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, 0.0}, // touching edges share nothing
        {{0, 0, 10, 10}, {20, 20, 5, 5}, 0.0},
        {{0, 0, 0, 10}, {0, 0, 0, 10}, 0.0},   // empty rectangles never overlap
        {{0, 0, 20, 20}, {5, 5, 10, 10}, 100.0 / 400.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(overlap(c.a, c.b), c.expected) << c.a.x << "," << c.b.x;
        // Swapping the arguments must not change the ratio, so callers may pass window and frame
        // in either order.
        EXPECT_DOUBLE_EQ(overlap(c.b, c.a), c.expected);
    }
}

TEST(AxWindowMatchTest, ChoosesTheFrameWhereTheWindowIs) {
    // A 360 × 260 client at (460, 281) inside openbox's decoration.
    const WindowFacts window{{460, 281, 360, 260}, std::string("Processos"), 42};
    // The decoration adds a border and a title bar, so the frames never coincide: the client's
    // 93600 px² lie wholly inside 362 × 285 = 103170, a ratio of about 0.91, which has to count as
    // the same place.
    const FrameCandidate decorated{std::string("Processos"), ElementFrame{459, 257, 362, 285}};
    const FrameCandidate elsewhere_same_title{std::string("Processos"), ElementFrame{0, 0, 360, 260}};
    const FrameCandidate here_other_title{std::string("Outra"), ElementFrame{459, 257, 362, 285}};
    const FrameCandidate unplaced_same_title{std::string("Processos"), std::nullopt};
    const FrameCandidate unplaced_other{std::string("Outra"), std::nullopt};
    // Shares only the window's right half: 180 × 260 = 46800 over a union of 140400 is one third,
    // too little to count as the same place without a matching title.
    const FrameCandidate half_covered{std::string("Outra"), ElementFrame{640, 281, 360, 260}};

    struct Case {
        const char* what;
        std::vector<FrameCandidate> candidates;
        std::optional<std::size_t> expected;
    };
    // The right candidate stands second wherever there is one, so picking the first entry blindly
    // would fail.
    const Case cases[] = {
        {"place and title win over title alone", {elsewhere_same_title, decorated}, 1},
        {"place and title win over place alone", {here_other_title, decorated}, 1},
        {"place alone is enough", {unplaced_other, here_other_title}, 1},
        {"title alone is enough when nothing overlaps", {unplaced_other, unplaced_same_title}, 1},
        {"neither place nor title", {unplaced_other, half_covered}, std::nullopt},
        {"no frames", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(best_frame(c.candidates, window), c.expected) << c.what;

    // With no window title, an equal-looking title cannot be claimed and only place can decide.
    const WindowFacts untitled{{460, 281, 360, 260}, std::nullopt, 42};
    EXPECT_EQ(best_frame({unplaced_same_title}, untitled), std::nullopt) << "no title to compare with";
    EXPECT_EQ(best_frame({unplaced_same_title, decorated}, untitled), std::optional<std::size_t>(1));
}

} // namespace
} // namespace norvalesk::gate::computer::ax
