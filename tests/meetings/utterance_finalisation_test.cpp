/*
 * Checks how a closed utterance becomes a stored segment and an event for the pages. The tests
 * call recorder::finalize_utterance with a real store in a temporary folder, a fake application
 * that collects events and an engine that returns fixed text. They then compare what the engine
 * heard, what the store gives back and what was emitted. The fixture opens the store and creates
 * meeting "m" first, since the segments are stored under that meeting.
 */
#include "meetings/utterance_finalisation.hpp"

#include "fakes/fake_application.hpp"
#include "support/text.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace norvalesk::meetings {
namespace {

// Answers a fixed text and remembers what it was given.
class EchoEngine final : public gate::engine::LocalTranscriber {
public:
    // The padding spaces matter: the same padded text must come back from the store and in the
    // event, so trimming on either path fails the test.
    std::string answer = "  olá  ";
    std::vector<float> heard;
    int calls = 0;
    std::string_view name() const override { return "eco"; }
    std::string transcribe_window(std::span<const float> samples, std::uint32_t rate) override {
        EXPECT_EQ(rate, 48000U);
        // Copied because the span only views the caller's samples, which may be gone when the test
        // looks at them.
        heard.assign(samples.begin(), samples.end());
        ++calls;
        return answer;
    }
};

class UtteranceFinalisationTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = MeetingStore::open(folder.path() / "meetings.db");
        ASSERT_TRUE(opened.has_value());
        store = std::move(*opened);
        ASSERT_TRUE(store->create_meeting({"m", "", "recorded", "2026-01-01T00:00:00Z", "/a.wav", "", {}}).has_value());
    }
    // A failed read becomes an empty list, which then shows as a wrong size or as an exception
    // from at(0).
    std::vector<SegmentRecord> segments() { return store->get_segments("m").value_or(std::vector<SegmentRecord>{}); }

    // Declared before the store, so the store is destroyed first and the folder outlives its
    // database.
    testing::TempFolder folder;
    norvalesk::testing::FakeApplication app;
    std::unique_ptr<MeetingStore> store;
    EchoEngine engine;
};

TEST_F(UtteranceFinalisationTest, ChannelPicksTheAudioAndTheSpeaker) {
    using vad::UtteranceChannel;
    struct Case {
        UtteranceChannel channel;
        std::size_t mic, system;
        std::size_t heard; // samples transcribed
        float first;       // first sample transcribed
        std::string stored_channel, key;
        bool uncertain;
    };
    // Different lengths and constant values on the two sides show which audio was picked. Mixed
    // hears 24000 samples, the shorter length, starting at (0.5 - 0.25) / 2 = 0.125.
    const std::vector<Case> cases = {
        {UtteranceChannel::Mic, 480, 960, 480, 0.5F, "mic", "eu", false},
        {UtteranceChannel::System, 480, 960, 960, -0.25F, "system", "remoto", false},
        {UtteranceChannel::Mixed, 48000, 24000, 24000, 0.125F, "mixed", "incerto", true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // Start times grow with the row, so row i is segment i whether segments come back by time
        // or by insertion.
        recorder::finalize_utterance(app, *store, engine, "m", {100 * i, 100 * i + 50, c.channel},
                                     std::vector<float>(c.mic, 0.5F), std::vector<float>(c.system, -0.25F));
        EXPECT_EQ(engine.heard.size(), c.heard) << i;
        EXPECT_FLOAT_EQ(engine.heard.front(), c.first) << i;
        const auto stored = segments();
        ASSERT_EQ(stored.size(), i + 1);
        EXPECT_EQ(stored[i].channel, c.stored_channel);
        EXPECT_EQ(stored[i].speaker_key, c.key);
        EXPECT_EQ(stored[i].uncertain, c.uncertain);
        EXPECT_EQ(stored[i].text, "  olá  ");
        EXPECT_EQ(stored[i].engine, "eco");
        ASSERT_EQ(app.events.size(), i + 1);
        // The payload as the pages receive it: the record's key order, the text untrimmed.
        EXPECT_EQ(dump_compact(app.events[i].second),
                  concat(R"({"meetingId":"m","tStartMs":)", std::to_string(100 * i), R"(,"tEndMs":)",
                         std::to_string(100 * i + 50), R"(,"speakerKey":")", c.key, R"(","uncertain":)",
                         c.uncertain ? "true" : "false", R"(,"text":"  olá  "})"));
    }
}

TEST_F(UtteranceFinalisationTest, NothingIsStoredForEmptyAudioOrBlankText) {
    // The channel alone decides: with an empty mic side, the 96000 system samples are not used
    // instead.
    recorder::finalize_utterance(app, *store, engine, "m", {0, 500, vad::UtteranceChannel::Mic}, {},
                                 std::vector<float>(96000, 0.5F));
    EXPECT_EQ(engine.calls, 0);
    // Includes a no-break space and an ideographic space, so a blank check limited to ASCII would
    // store this answer.
    engine.answer = " \t\u00a0\u3000\n";
    recorder::finalize_utterance(app, *store, engine, "m", {0, 500, vad::UtteranceChannel::Mic},
                                 std::vector<float>(10, 0.5F), {});
    // The count is a running total: this call did reach the engine, and its blank answer was
    // dropped afterwards.
    EXPECT_EQ(engine.calls, 1);
    EXPECT_TRUE(segments().empty());
    EXPECT_TRUE(app.events.empty());
}

TEST_F(UtteranceFinalisationTest, TheEventShowsTheSpeakersNameWhileTheSegmentKeepsItsKey) {
    ASSERT_TRUE(store->upsert_speaker("m", "remoto", "Dra. Ana").has_value());
    recorder::finalize_utterance(app, *store, engine, "m", {0, 500, vad::UtteranceChannel::System}, {},
                                 std::vector<float>(10, 0.5F));
    ASSERT_EQ(app.events.size(), 1U);
    EXPECT_EQ(app.events[0].second["speakerKey"], "Dra. Ana");
    EXPECT_EQ(segments().at(0).speaker_key, "remoto");
}

} // namespace
} // namespace norvalesk::meetings
