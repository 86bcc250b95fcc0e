/*
 * Checks the ladder of ever smaller picture sizes and the search that walks it. ladder_sizes lists
 * the sizes for a source, largest first, and encode_within_budget asks an encoder callback for
 * them in that order until a result fits max_frame_bytes. The encoders here are lambdas that
 * return strings of a chosen length, so no picture is drawn or compressed.
 */
#include "gate/computer/linux/size_ladder.hpp"
#include "gate/computer/tool_messages.hpp"

#include <gtest/gtest.h>

namespace norvalesk::gate::computer::x11 {
namespace {

using Sizes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST(SizeLadder, TriesTheDocumentedSizes) {
    struct Case {
        std::uint32_t width, height;
        Sizes expected;
    };
    // Widths start at the source's, capped at 1280, and shrink to three quarters, rounded down,
    // ending at 320: 1000, 750, 562, 421, then 320 where 315 would follow. Heights keep the
    // source's ratio, rounded to nearest and at least 1: 421 * 500 / 1000 = 210.5 gives 211.
    const Case cases[] = {
        {2880, 1800, {{1280, 800}, {960, 600}, {720, 450}, {540, 338}, {405, 253}, {320, 200}}},
        {1000, 500, {{1000, 500}, {750, 375}, {562, 281}, {421, 211}, {320, 160}}},
        {1920, 1080, {{1280, 720}, {960, 540}, {720, 405}, {540, 304}, {405, 228}, {320, 180}}},
        {400, 400, {{400, 400}, {320, 320}}},
        {300, 200, {{300, 200}}},
        {5000, 1, {{1280, 1}, {960, 1}, {720, 1}, {540, 1}, {405, 1}, {320, 1}}},
        {0, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ladder_sizes(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

TEST(SizeLadder, PicksTheFirstEncodingThatFits) {
    Sizes asked;
    auto frame = encode_within_budget(2880, 1800, [&](std::uint32_t w, std::uint32_t h) -> std::optional<std::string> {
        asked.emplace_back(w, h);
        if (w == 1280) return std::string(max_frame_bytes + 1, 'x'); // too large
        if (w == 960) return std::nullopt;                             // encoder failed: skipped
        return std::string(max_frame_bytes, 'y');                      // exactly at the limit fits
    });
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->width, 720u);
    EXPECT_EQ(frame->height, 450u);
    EXPECT_EQ(frame->jpeg.size(), max_frame_bytes);
    // Both the oversized result and the failed one lead on to the next size, and the search stops
    // at the first fit: 540, 405 and 320 are not asked for.
    EXPECT_EQ(asked, (Sizes{{1280, 800}, {960, 600}, {720, 450}}));
}

TEST(SizeLadder, RefusesWhenNothingFits) {
    const FrameEncoder too_large = [](std::uint32_t, std::uint32_t) -> std::optional<std::string> {
        return std::string(max_frame_bytes + 1, 'x');
    };
    const FrameEncoder failing = [](std::uint32_t, std::uint32_t) -> std::optional<std::string> { return std::nullopt; };
    struct Case {
        std::uint32_t width, height;
        const FrameEncoder* encoder;
    };
    // The zero-sized source has an empty ladder, so its encoder has nothing to encode and the
    // error is the same.
    for (const Case& c : {Case{1000, 500, &too_large}, Case{300, 200, &failing}, Case{0, 0, &too_large}}) {
        auto frame = encode_within_budget(c.width, c.height, *c.encoder);
        ASSERT_FALSE(frame.has_value()) << c.width << "x" << c.height;
        EXPECT_EQ(frame.error().code, codes::frame_too_large);
        EXPECT_EQ(frame.error().message, messages::frame_too_large);
    }
}

} // namespace
} // namespace norvalesk::gate::computer::x11
