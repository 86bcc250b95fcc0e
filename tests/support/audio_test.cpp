/*
 * Checks the audio helpers with small inputs whose results can be worked out by hand: downmixing
 * to mono, linear resampling, building stereo frames and measuring loudness. Most tests run a
 * table of cases and put the case into the failure trace. Exact comparison is used where the
 * values are representable in float, and a tolerance where interpolation or a logarithm rounds.
 */
#include "support/audio/levels.hpp"
#include "support/audio/mix.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace norvalesk::support::audio {
namespace {

using Samples = std::vector<float>;

// Sample i holds the value i. The length test looks only at the size of the result, so the content
// is merely filler.
Samples ramp(std::size_t count) {
    Samples out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(i);
    return out;
}

TEST(MixerTest, DownmixAveragesCompleteFrames) {
    struct Case {
        const char* name;
        Samples samples;
        std::uint16_t channels;
        Samples expected;
    };
    // The first case averages (1+3)/2 = 2 and (-1+0.5)/2 = -0.25, then drops the 9 because its
    // frame has no second sample.
    const Case cases[] = {
        {"stereo, trailing sample dropped", {1, 3, -1, 0.5F, 9}, 2, {2, -0.25F}},
        {"mono unchanged", {1, 2, 3}, 1, {1, 2, 3}},
        {"zero channels as mono", {1, 2, 3}, 0, {1, 2, 3}},
        {"three channels", {3, 6, 9, 0, 0, 3}, 3, {6, 1}},
        {"fewer samples than a frame", {1, 2, 3}, 4, {}},
        {"empty", {}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(downmix_interleaved(c.samples, c.channels), c.expected);
    }
}

TEST(MixerTest, ResampleLengthsFollowTheRatio) {
    struct Case {
        std::size_t length;
        std::uint32_t from;
        std::uint32_t to;
        std::size_t expected;
    };
    // Lengths round down: 24000 * 48000 / 44100 is 26122.4, giving 26122. One sample at half the
    // rate would round to 0, yet 1 is expected, so non-empty input stays non-empty. A zero rate on
    // either side leaves the length alone.
    const Case cases[] = {
        {22050, 44100, 48000, 24000}, {24000, 44100, 48000, 26122}, {3, 44100, 48000, 3},
        {1, 44100, 48000, 1},         {5, 96000, 48000, 2},         {1, 96000, 48000, 1},
        {8000, 16000, 48000, 24000},  {0, 16000, 48000, 0},         {7, 48000, 48000, 7},
        {7, 0, 48000, 7},             {7, 48000, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " at " << c.from << " to " << c.to);
        EXPECT_EQ(resample_linear(ramp(c.length), c.from, c.to).size(), c.expected);
    }
}

TEST(MixerTest, ResampleInterpolatesWithinEachBlock) {
    struct Case {
        const char* name;
        Samples samples;
        std::uint32_t from;
        std::uint32_t to;
        Samples expected;
    };
    // From 16000 to 48000 the read position moves by 1/3, so {0, 3} gives 0, 1, 2, 3; positions
    // past the last sample repeat it.
    const Case cases[] = {
        {"upsampling holds the last sample", {0, 1}, 1, 2, {0, 0.5F, 1, 1}},
        {"downsampling takes every other", {0, 1, 2, 3, 4}, 96000, 48000, {0, 2}},
        {"one to three", {0, 3}, 16000, 48000, {0, 1, 2, 3, 3, 3}},
        {"same rate copies", {0.25F, -0.5F}, 48000, 48000, {0.25F, -0.5F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Samples got = resample_linear(c.samples, c.from, c.to);
        // Stops here on a length mismatch, because the loop indexes both vectors.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << i;
    }
}

TEST(MixerTest, StereoFramesPutEachSideInItsChannel) {
    Samples out;
    append_stereo(out, Samples{0.5F, -0.25F});
    EXPECT_EQ(out, (Samples{0.5F, 0, -0.25F, 0}));
    append_stereo(out, Samples{});
    append_stereo(out, Samples{1});
    EXPECT_EQ(out, (Samples{0.5F, 0, -0.25F, 0, 1, 0}));

    // The shorter side is filled with zeros up to the longer one.
    EXPECT_EQ(interleave_stereo(Samples{1, 2, 3}, Samples{-1}), (Samples{1, -1, 2, 0, 3, 0}));
    EXPECT_EQ(interleave_stereo(Samples{}, Samples{4, 5}), (Samples{0, 4, 0, 5}));
    EXPECT_TRUE(interleave_stereo(Samples{}, Samples{}).empty());
}

TEST(MixerTest, LevelIsRmsInDbfsWithSilenceAtMinus180) {
    Samples alternating(1000);
    for (std::size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 == 0 ? 0.5F : -0.5F;
    struct Case {
        const char* name;
        Samples samples;
        float expected;
    };
    // 1e-9 is exactly -180 dB, where the floor begins. The alternating signal has a mean of 0 but
    // an RMS of 0.5, about -6.02 dB.
    const Case cases[] = {
        {"no samples", {}, -180.0F},
        {"digital silence", Samples(480, 0.0F), -180.0F},
        {"RMS at the threshold", Samples(480, 1e-9F), -180.0F},
        {"full scale", Samples(480, 1.0F), 0.0F},
        {"half scale alternating", alternating, 20.0F * std::log10(0.5F)},
        {"a tenth", Samples(10, 0.1F), -20.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(level_dbfs(c.samples), c.expected, 1e-4);
    }
}

} // namespace
} // namespace norvalesk::support::audio
