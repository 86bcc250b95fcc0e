/*
 * Checks how levels in dB are cut into utterances. Blocks go into push_levels, which opens an
 * utterance on a loud block, extends it on later loud ones and returns it after three quiet blocks
 * in a row. A floor learned from quiet blocks sets the threshold that decides what is loud.
 * take_current removes the open utterance early, with the hit counts from which its channel is
 * derived. Table rows that feed blocks start with a new tracker, because the floor and the open
 * utterance carry over between calls.
 */
#include "meetings/utterance_tracker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace norvalesk::meetings::vad {
namespace {

// Quiet for the threshold but ignored by the floor, whereas a quiet level such as -60 would create
// or move it.
constexpr float silent = -180.0F;
// Above the starting threshold of -55 and above floor + 8 for the floors reached in these tests.
constexpr float loud = -20.0F;

struct Block {
    std::uint64_t t_ms;
    float mic_db;
    float system_db;
};

// Feeds the blocks and gives what each returned.
std::vector<std::optional<Utterance>> feed(UtteranceTracker& tracker, const std::vector<Block>& blocks) {
    std::vector<std::optional<Utterance>> results;
    for (const Block& block : blocks) results.push_back(tracker.push_levels(block.t_ms, block.mic_db, block.system_db));
    return results;
}

TEST(UtteranceTrackerTest, ThresholdAndFloorFollowQuietBlocks) {
    struct Step {
        float level;
        bool loud;
        // No value means that no floor exists yet, so the threshold must still be the fixed -55.
        std::optional<float> floor_after;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // After -60 the threshold is -52: -51.9 is loud and leaves the floor alone, while exactly -52
    // is quiet and lifts it by 0.05 to -59.95. A level of -59.98 lifts it by just 0.02, because
    // the floor stops at the level itself.
    const Case cases[] = {
        {"before the floor: -50 is loud, exactly -55 is quiet and becomes the floor",
         {{-50.0F, true, std::nullopt}, {-55.0F, false, -55.0F}}},
        {"the floor rises by 0.05 and falls at once",
         {{-60.0F, false, -60.0F}, {-58.0F, false, -59.95F}, {-70.0F, false, -70.0F}}},
        {"a rise never passes the level", {{-60.0F, false, -60.0F}, {-59.98F, false, -59.98F}}},
        {"silence never moves or makes the floor", {{silent, false, std::nullopt}, {-60.0F, false, -60.0F},
                                                    {silent, false, -60.0F}}},
        {"above floor + 8 is loud and leaves the floor", {{-60.0F, false, -60.0F}, {-51.9F, true, -60.0F},
                                                          {-52.0F, false, -59.95F}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UtteranceTracker tracker(500);
        std::uint64_t t = 0;
        for (const Step& step : c.steps) {
            (void)tracker.push_levels(t, step.level, silent);
            t += 500;
            // Open here means that this very block was loud, since take_current at the end of the
            // previous pass removed anything opened before.
            EXPECT_EQ(tracker.has_open_utterance(), step.loud) << step.level;
            if (step.floor_after) {
                ASSERT_TRUE(tracker.floor_db());
                EXPECT_FLOAT_EQ(*tracker.floor_db(), *step.floor_after);
                EXPECT_FLOAT_EQ(tracker.threshold(), *step.floor_after + 8.0F);
            } else {
                EXPECT_FALSE(tracker.floor_db());
                EXPECT_EQ(tracker.threshold(), -55.0F);
            }
            (void)tracker.take_current();
        }
    }
}

TEST(UtteranceTrackerTest, ClosesAfterThreeQuietBlocksAtTheEndOfTheLastLoudOne) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::size_t closing_index;
        Utterance expected;
    };
    // The end excludes the trailing quiet: one loud block at 0 closes on the block at 1500 but
    // ends at 500. In the second row the loud block at 1000 restarts the quiet count, so the end
    // moves to 1000 + 500 = 1500 and closing waits until index 5.
    const Case cases[] = {
        {"one loud block", {{0, loud, silent}, {500, silent, silent}, {1000, silent, silent}, {1500, silent, silent}},
         3, {0, 500, UtteranceChannel::Mic}},
        {"a quiet gap inside",
         {{0, loud, silent}, {500, silent, silent}, {1000, loud, silent}, {1500, silent, silent},
          {2000, silent, silent}, {2500, silent, silent}},
         5, {0, 1500, UtteranceChannel::Mic}},
        {"starting late", {{10000, silent, loud}, {10500, silent, silent}, {11000, silent, silent},
                           {11500, silent, silent}},
         3, {10000, 10500, UtteranceChannel::System}},
        {"NaN on one side uses the other", {{0, std::nanf(""), loud}, {500, std::nanf(""), silent},
                                            {1000, silent, std::nanf("")}, {1500, silent, silent}},
         3, {0, 500, UtteranceChannel::System}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UtteranceTracker tracker(500);
        const auto results = feed(tracker, c.blocks);
        // Checks the other blocks too, so an utterance returned early or twice fails.
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (i == c.closing_index) {
                ASSERT_TRUE(results[i]) << i;
                EXPECT_EQ(*results[i], c.expected);
            } else {
                EXPECT_FALSE(results[i]) << i;
            }
        }
        EXPECT_FALSE(tracker.has_open_utterance());
    }
}

TEST(UtteranceTrackerTest, CountsHitsPerSide) {
    UtteranceTracker tracker(500);
    (void)feed(tracker, {{0, loud, loud}, {500, loud, silent}, {1000, silent, loud}, {1500, -70.0F, -70.0F},
                         {2000, loud, -100.0F}});
    // Four of the five blocks are loud: one on both sides, two on the mic alone and one on the
    // system alone, which gives 3 mic hits and 2 system hits. The quiet -70 block sets the floor,
    // so the threshold is -62 when the last block arrives and -100 is no hit. The end is 2000 +
    // 500.
    const auto current = tracker.take_current();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->start_ms, 0U);
    EXPECT_EQ(current->last_loud_end_ms, 2500U);
    EXPECT_EQ(current->loud_blocks, 4U);
    EXPECT_EQ(current->mic_hits, 3U);
    EXPECT_EQ(current->system_hits, 2U);
    EXPECT_EQ(current->both_hits, 1U);
    EXPECT_FALSE(tracker.has_open_utterance());
    // Taking it away keeps the floor, and the next loud block opens a fresh utterance.
    EXPECT_TRUE(tracker.floor_db());
    (void)tracker.push_levels(3000, loud, silent);
    ASSERT_TRUE(tracker.has_open_utterance());
    EXPECT_EQ(tracker.take_current()->start_ms, 3000U);
}

TEST(UtteranceTrackerTest, ChannelRule) {
    struct Case {
        std::uint64_t mic_hits, system_hits, both_hits, loud_blocks;
        UtteranceChannel expected;
    };
    // Mixed depends on the share of loud blocks where both sides were loud: 3 of 10 is too few, 4
    // of 10 is enough. Otherwise the side with more hits wins and Mic takes ties, including the
    // row where all counts are 0.
    const Case cases[] = {
        {10, 10, 3, 10, UtteranceChannel::Mic},    {10, 10, 4, 10, UtteranceChannel::Mixed},
        {5, 5, 0, 10, UtteranceChannel::Mic},      {4, 5, 0, 9, UtteranceChannel::System},
        {5, 4, 0, 9, UtteranceChannel::Mic},       {0, 0, 0, 0, UtteranceChannel::Mic},
        {7, 7, 4, 10, UtteranceChannel::Mixed},    {1, 3, 3, 3, UtteranceChannel::Mixed},
    };
    for (const Case& c : cases) {
        // The times are the same for all rows, so only the counts can change the result.
        const CurrentUtterance current{0, 500, c.mic_hits, c.system_hits, c.both_hits, c.loud_blocks};
        EXPECT_EQ(current.channel(), c.expected) << c.mic_hits << "/" << c.system_hits << "/" << c.both_hits << "/"
                                                 << c.loud_blocks;
    }
}

} // namespace
} // namespace norvalesk::meetings::vad
