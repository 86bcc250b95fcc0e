/*
 * Runs the recorder on the test's own thread against scripted devices and checks what it leaves
 * behind: the WAV file, the meeting's row, its segments and the emitted events. A script of audio
 * blocks stands in for the microphone and the far side, and raises the stop flag after its last
 * block, which ends the run. Because run() returns only when the recorder has ended, results are
 * read without waiting. Further tests cover engine errors, a missing or slow far side, early
 * stops, failures, and the alignment of sides that deliver unevenly.
 */
#include "meetings/recorder.hpp"

#include "fakes/fake_application.hpp"
#include "recorder_fakes.hpp"
#include "test_support.hpp"

#include "meetings/wav_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <new>

namespace norvalesk::meetings {
namespace {

using testing::ScriptedBlock;
using testing::silence;
using testing::tone;

// Half a second at 48000 Hz. Positions in a plan therefore turn into times by multiplying by 500
// ms: block 10 starts at 5000 ms.
constexpr std::size_t block_frames = 24000;
constexpr std::string_view scripted_name = "scripted de desenvolvimento (não é transcrição real)";

enum class Side { None, Mic, System, Both };

// The microphone side is mono and the far side interleaved stereo. A quiet side still gets a full
// block of zeros, so both sides advance by the same number of frames.
ScriptedBlock block_of(Side loud) {
    const bool mic = loud == Side::Mic || loud == Side::Both;
    const bool system = loud == Side::System || loud == Side::Both;
    return {mic ? tone(block_frames, 1) : silence(block_frames, 1),
            system ? tone(block_frames, 2) : silence(block_frames, 2)};
}

// Gives the loudness of one channel over a range of stereo frames. Frame f of channel c lies at
// index 2f + c, so the caller must first check that the file holds 2 * (first_frame + frames)
// samples, and frames must not be 0.
double rms(const std::vector<float>& interleaved, std::size_t channel, std::size_t first_frame, std::size_t frames) {
    double sum = 0.0;
    for (std::size_t f = first_frame; f < first_frame + frames; ++f) {
        const double s = interleaved[f * 2 + channel];
        sum += s * s;
    }
    return std::sqrt(sum / static_cast<double>(frames));
}

class RecorderTest : public ::testing::Test {
public:
    // The recorder is called directly here, without the start command, so its meeting row has to
    // be created first for it to update.
    void SetUp() override {
        auto opened = MeetingStore::open(folder.path() / "meetings.db");
        ASSERT_TRUE(opened.has_value()) << opened.error();
        store = std::shared_ptr<MeetingStore>(std::move(*opened));
        params = {"m-1", "Reunião", "2026-01-01T00:00:00Z", folder.path() / "audio" / "m-1.wav"};
        ASSERT_TRUE(store->create_meeting({params.id, params.title, "recorded", params.started_at,
                                           params.audio_path.string(), "", {}}).has_value());
        flags.id = params.id;
        // This points into the flags object. Whoever replaces flags must set it again, or the
        // script would raise a stop that the recorder is not watching.
        devices.stop_after = flags.stop.get();
    }

    void run() { recorder::run_recorder(app, store, params, folder.path() / "models", flags, devices); }

    // Reads the row afresh on each call, so it shows what the recorder stored and not what the
    // test passed in.
    MeetingRecord row() {
        auto got = store->get_meeting(params.id);
        EXPECT_TRUE(got.has_value() && got->has_value());
        return **got;
    }

    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        for (const auto& [name, payload] : app.events) names.push_back(name);
        return names;
    }

    testing::TempFolder folder;
    norvalesk::testing::FakeApplication app;
    std::shared_ptr<MeetingStore> store;
    recorder::StartParams params;
    ActiveMeeting flags;
    testing::FakeDevices devices;
};

TEST_F(RecorderTest, ThreeSpeakersGiveTheirSegmentsEventsAndStereoFile) {
    // Quiet lead-in, the microphone, quiet, the far side, quiet, then both until the stop.
    const std::vector<Side> plan = {Side::None, Side::None, Side::Mic,    Side::Mic,    Side::Mic,   Side::Mic,
                                    Side::None, Side::None, Side::None,   Side::None,   Side::System, Side::System,
                                    Side::System, Side::System, Side::None, Side::None, Side::None,  Side::None,
                                    Side::Both, Side::Both, Side::Both,   Side::Both};
    // Blocks 2 to 5 are the microphone, 10 to 13 the far side and 18 to 21 both. The four quiet
    // blocks between them, two seconds each, separate the utterances. The last one has no quiet
    // after it, so it is the stop that must close it.
    for (Side side : plan) devices.script.push_back(block_of(side));

    run();

    EXPECT_TRUE(flags.finished->load());
    EXPECT_FALSE(flags.failed->load());

    // The file: one stereo frame per delivered sample, microphone left, far side right.
    auto wav = wav::read_float_wav(params.audio_path);
    ASSERT_TRUE(wav.has_value()) << wav.error();
    EXPECT_EQ(wav->channels, 2);
    EXPECT_EQ(wav->sample_rate, 48000U);
    // Two floats per frame, and at 4 bytes a float 8 bytes per frame: 22 blocks of 24000 frames
    // make 1056000 samples and 4224000 bytes. The header's declared length has to match as well,
    // which shows that it was completed at the end.
    ASSERT_EQ(wav->samples.size(), plan.size() * block_frames * 2);
    EXPECT_EQ(wav->declared_data_length, plan.size() * block_frames * 8);
    for (std::size_t b = 0; b < plan.size(); ++b) {
        const bool mic = plan[b] == Side::Mic || plan[b] == Side::Both;
        const bool system = plan[b] == Side::System || plan[b] == Side::Both;
        // Each channel is checked in both directions: loud where its side spoke and quiet where it
        // did not. Swapped or mixed channels would fail here even though the file had the right
        // length.
        EXPECT_EQ(rms(wav->samples, 0, b * block_frames, block_frames) > 0.1, mic) << "block " << b;
        EXPECT_EQ(rms(wav->samples, 1, b * block_frames, block_frames) > 0.1, system) << "block " << b;
    }

    const MeetingRecord meeting = row();
    EXPECT_EQ(meeting.status, "processing");
    // 22 blocks of 500 ms.
    EXPECT_EQ(meeting.duration_ms, 11000);
    EXPECT_EQ(meeting.mic_device, "Microfone de teste");
    EXPECT_EQ(meeting.system_device, std::optional<std::string>("captura de sistema"));
    EXPECT_FALSE(meeting.system_audio_missing);

    auto segments = store->get_segments(params.id);
    ASSERT_TRUE(segments.has_value());
    struct Expected {
        std::int64_t start, end;
        std::string channel, speaker;
        bool uncertain;
    };
    // Times follow from the plan: the microphone's blocks 2 to 5 run from 2 * 500 = 1000 ms to 6 *
    // 500 = 3000 ms. When both sides speak at once the speaker cannot be told, so the segment is
    // "mixed" and marked uncertain.
    const std::vector<Expected> expected = {{1000, 3000, "mic", "eu", false},
                                            {5000, 7000, "system", "remoto", false},
                                            {9000, 11000, "mixed", "incerto", true}};
    ASSERT_EQ(segments->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& got = (*segments)[i];
        EXPECT_EQ(got.t_start_ms, expected[i].start) << i;
        EXPECT_EQ(got.t_end_ms, expected[i].end) << i;
        EXPECT_EQ(got.channel, expected[i].channel) << i;
        EXPECT_EQ(got.speaker_key, expected[i].speaker) << i;
        EXPECT_EQ(got.uncertain, expected[i].uncertain) << i;
        EXPECT_EQ(got.engine, scripted_name);
        EXPECT_FALSE(got.text.empty());
    }

    // Each utterance's live partial comes before it; the state event is last.
    EXPECT_THAT(event_names(),
                ::testing::ElementsAre("meetings://partial", "meetings://utterance", "meetings://partial",
                                       "meetings://utterance", "meetings://partial", "meetings://utterance",
                                       "meetings://state"));
    // The pages receive each payload as written, its keys in the record's order.
    const auto text_of = [&](std::size_t i) { return dump_compact(app.events[i].second["text"]); };
    // The partials come 1500 ms into their utterances: 1000 + 1500 = 2500 here and 5000 + 1500 =
    // 6500 for the far side. The text is taken from the event itself, so these lines fix the keys,
    // their order and the times but not the wording.
    EXPECT_EQ(dump_compact(app.events[0].second), R"({"meetingId":"m-1","tMs":2500,"text":)" + text_of(0) + "}");
    EXPECT_EQ(dump_compact(app.events[2].second), R"({"meetingId":"m-1","tMs":6500,"text":)" + text_of(2) + "}");
    EXPECT_TRUE(dump_compact(app.events[1].second)
                    .starts_with(R"({"meetingId":"m-1","tStartMs":1000,"tEndMs":3000,"speakerKey":"eu","uncertain":false,"text":)"))
        << dump_compact(app.events[1].second);
    EXPECT_EQ(app.events[1].second["speakerKey"], "eu");
    EXPECT_EQ(app.events[3].second["tStartMs"], 5000);
    EXPECT_EQ(app.events[5].second["uncertain"], true);
    EXPECT_EQ(dump_compact(app.events[6].second), R"({"meetingId":"m-1","state":"processing","detail":null})");
}

// The scripted engine, except that its first windows throw (as an allocation failure would).
class ThrowingEngine final : public gate::engine::LocalTranscriber {
public:
    explicit ThrowingEngine(int throwing_windows) : m_throwing(throwing_windows) {}
    // Passes on the scripted engine's name, so the wrapper reports itself just as the engine
    // inside it does.
    std::string_view name() const override { return m_scripted.name(); }
    std::string transcribe_window(std::span<const float> samples, std::uint32_t rate) override {
        // The count is tested before it drops. With 2, the first call sees 2 and the second sees
        // 1, and both throw; the third sees 0 and reaches the scripted engine, as do the calls
        // after it.
        if (m_throwing-- > 0) throw std::bad_alloc();
        return m_scripted.transcribe_window(samples, rate);
    }

private:
    int m_throwing;
    scripted::ScriptedEngine m_scripted;
};

TEST_F(RecorderTest, AWindowWhoseEngineThrowsFailsAloneAndTheRecordingGoesOn) {
    // The first utterance's partial and the utterance itself throw; the second utterance is heard.
    devices.make_engine = [] { return std::make_unique<ThrowingEngine>(2); };
    // The microphone speaks in blocks 1 to 4 and both sides in 9 to 12. The second utterance shows
    // that the recorder still transcribes after the two errors.
    const std::vector<Side> plan = {Side::None, Side::Mic,    Side::Mic,    Side::Mic,  Side::Mic,  Side::None,
                                    Side::None, Side::None,   Side::None,   Side::Both, Side::Both, Side::Both,
                                    Side::Both, Side::None,   Side::None,   Side::None, Side::None};
    for (Side side : plan) devices.script.push_back(block_of(side));

    ::testing::internal::CaptureStderr();
    // The recorder reports failed windows on stderr, so the capture must surround the whole run
    // and be collected before the output is compared.
    run();
    const auto printed = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(flags.finished->load());
    EXPECT_FALSE(flags.failed->load());
    EXPECT_EQ(row().status, "processing");
    // The lost windows cost no audio: all 17 blocks count, which makes 8500 ms.
    EXPECT_EQ(row().duration_ms, static_cast<std::int64_t>(plan.size() * 500));
    // One line per failed window, the first for the partial and the second for the utterance.
    // Neither leaves a segment or an event, so the events below belong to the second utterance and
    // the final state.
    EXPECT_EQ(printed, "[meetings] janela de transcrição falhou: std::bad_alloc\n"
                       "[meetings] janela de transcrição falhou: std::bad_alloc\n");
    auto segments = store->get_segments(params.id);
    ASSERT_TRUE(segments.has_value());
    ASSERT_EQ(segments->size(), 1U);
    EXPECT_EQ((*segments)[0].channel, "mixed");
    EXPECT_THAT(event_names(), ::testing::ElementsAre("meetings://partial", "meetings://utterance", "meetings://state"));
}

TEST_F(RecorderTest, WithoutSystemAudioTheRightChannelIsSilentAndNoPartialIsEmitted) {
    devices.system_available = false;
    // The speech lasts five blocks, 2500 ms. That is longer than the 2000 ms utterances which do
    // give a partial when the far side is there, so the missing partial is not a matter of length.
    for (Side side : {Side::None, Side::Mic, Side::Mic, Side::Mic, Side::Mic, Side::Mic, Side::None, Side::None,
                      Side::None})
        devices.script.push_back(block_of(side));

    run();

    auto wav = wav::read_float_wav(params.audio_path);
    ASSERT_TRUE(wav.has_value());
    ASSERT_EQ(wav->samples.size(), 9 * block_frames * 2);
    // Compared with exactly 0.0, because the right channel must be filled with zeros and not
    // merely be quiet.
    EXPECT_EQ(rms(wav->samples, 1, 0, 9 * block_frames), 0.0);
    const MeetingRecord meeting = row();
    EXPECT_TRUE(meeting.system_audio_missing);
    // The missing side is recorded twice in the row: the flag is set and the device name stays
    // empty.
    EXPECT_EQ(meeting.system_device, std::nullopt);
    EXPECT_THAT(event_names(), ::testing::ElementsAre("meetings://utterance", "meetings://state"));
    auto segments = store->get_segments(params.id);
    ASSERT_TRUE(segments.has_value());
    ASSERT_EQ(segments->size(), 1U);
    EXPECT_EQ((*segments)[0].speaker_key, "eu");
}

TEST_F(RecorderTest, SlowerFarSideIsPaddedWithSilenceAtTheEndOfItsBlock) {
    // The far side is 1000 frames short of the microphone's block.
    devices.script.push_back({tone(24000, 1), tone(23000, 2)});
    run(); // the script sets stop after its only block
    auto wav = wav::read_float_wav(params.audio_path);
    ASSERT_TRUE(wav.has_value());
    ASSERT_EQ(wav->samples.size(), 24000U * 2);
    // The far side's 23000 frames keep their place at the start of the block and the last 1000 are
    // zeros. Padding at the front would shift the sound against the microphone.
    EXPECT_GT(rms(wav->samples, 1, 0, 23000), 0.1);
    EXPECT_EQ(rms(wav->samples, 1, 23000, 1000), 0.0);
    EXPECT_EQ(row().duration_ms, 500);
}

TEST_F(RecorderTest, StopBeforeTheFirstBlockWritesWhatTheMicrophoneHolds) {
    // The stop is already raised when the recorder starts, so the script's blocks play no part.
    // The only audio is what the microphone had gathered by then.
    flags.stop->store(true);
    devices.mic_before_start = tone(4799, 1);
    run();
    EXPECT_TRUE(flags.finished->load());
    auto wav = wav::read_float_wav(params.audio_path);
    ASSERT_TRUE(wav.has_value());
    ASSERT_EQ(wav->samples.size(), 4799U * 2);
    EXPECT_EQ(rms(wav->samples, 1, 0, 4799), 0.0);
    EXPECT_GT(rms(wav->samples, 0, 0, 4799), 0.1);
    // 4799 / 48 is 99.98, cut down to 99; one more frame would make it 100.
    EXPECT_EQ(row().duration_ms, 99); // 4799 frames, whole milliseconds only
    // The early way out must release the microphone too.
    EXPECT_TRUE(devices.mic_stopped.load());
}

// Each case breaks one thing and expects the same ending: the failed flag without the finished
// flag, the row in "error" and a single state event carrying the reason.
TEST_F(RecorderTest, FailuresEndTheRecordingWithTheirText) {
    struct Case {
        std::string name;
        std::function<void(RecorderTest&)> arrange;
        // Only the beginning is compared, because the folder case goes on with text that comes
        // from the operating system.
        std::string detail_prefix;
    };
    const std::vector<Case> cases = {
        {"engine", [](RecorderTest& t) { t.devices.engine_failure = "sem motor"; }, "sem motor"},
        {"permission", [](RecorderTest& t) { t.devices.access_failure = "acesso negado"; }, "acesso negado"},
        {"microphone", [](RecorderTest& t) { t.devices.microphone_failure = "sem microfone"; }, "sem microfone"},
        {"stopped before any audio", [](RecorderTest& t) { t.flags.stop->store(true); },
         "nenhum áudio foi capturado; a gravação está vazia"},
        {"audio folder",
         [](RecorderTest& t) {
             // An ordinary file stands where the audio folder should be, so the folder cannot be
             // created.
             testing::write_bytes(t.folder.path() / "arquivo", {'x'});
             t.params.audio_path = t.folder.path() / "arquivo" / "m-1.wav";
         },
         "não foi possível criar a pasta de áudio: "},
        {"anything thrown on the recorder thread",
         [](RecorderTest& t) {
             t.devices.make_engine = []() -> std::unique_ptr<gate::engine::LocalTranscriber> { throw std::bad_alloc(); };
         },
         "o gravador falhou: std::bad_alloc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.events.clear();
        // A raised flag would carry over into the next case, so each one gets a new set. The old
        // flag objects go away with the assignment, which is why stop_after is pointed at the new
        // stop flag further down.
        flags = ActiveMeeting{};
        flags.id = params.id;
        params.audio_path = folder.path() / "audio" / "m-1.wav";
        devices.engine_failure.reset();
        devices.access_failure.reset();
        devices.microphone_failure.reset();
        devices.make_engine = nullptr;
        devices.stop_after = flags.stop.get();
        // The case before left the row in "error". Without this reset the status check below would
        // pass even if the recorder stored nothing.
        ASSERT_TRUE(store->set_status(params.id, "recording").has_value());
        // Runs after the resets, which would otherwise undo what the case has set up.
        c.arrange(*this);

        run();

        EXPECT_TRUE(flags.failed->load());
        EXPECT_FALSE(flags.finished->load());
        EXPECT_EQ(row().status, "error");
        // Exactly one event: a recording that fails in these ways announces no partial or
        // utterance first.
        ASSERT_EQ(app.events.size(), 1U);
        EXPECT_EQ(app.events[0].first, "meetings://state");
        EXPECT_EQ(app.events[0].second["state"], "error");
        EXPECT_THAT(app.events[0].second["detail"].get<std::string>(), ::testing::StartsWith(c.detail_prefix));
    }
}

// Samples numbered from a side's first one, so equal numbers on both sides are the same instant.
std::vector<float> numbered(std::size_t first, std::size_t frames, std::uint16_t channels, float gain) {
    std::vector<float> out;
    // The values form a ramp that starts again every 4096 frames, so a shift of a few frames
    // changes what is found at a given place. With gain 0.3, frame 1024 holds 0.3 * 1024 / 4096 =
    // 0.075. Channels of the same frame get the same value, and gain 0 gives silence.
    for (std::size_t i = first; i < first + frames; ++i)
        for (std::uint16_t c = 0; c < channels; ++c) out.push_back(gain * static_cast<float>(i % 4096) / 4096.0F);
    return out;
}

// One delivery pattern for the clock test. The two frame lists must be of equal length, and their
// totals must come to 24000 frames per block for a side that delivers. mic_gain is either empty,
// for an even 0.3, or has one entry per block.
struct UnevenCase {
    std::string name;
    bool system_session;
    std::vector<std::size_t> mic_frames;    // delivered before each block, at 48000 Hz
    std::vector<std::size_t> system_frames; // the same blocks' far side
    std::vector<float> mic_gain;            // per block; 0 is silence
    // Start and end in milliseconds of the one segment expected from the microphone. Without a
    // value the segments and events are not checked.
    std::optional<std::pair<std::int64_t, std::int64_t>> mic_segment;

    // Lets GoogleTest show a failing case by its name instead of dumping the object's bytes.
    friend void PrintTo(const UnevenCase& c, std::ostream* os) { *os << c.name; }
};

// Repeats the pattern and cuts it to the number of blocks: a pattern of two asked for 5 blocks is
// filled to 6 entries and then trimmed. The pattern must not be empty, or the loop would never
// end.
std::vector<std::size_t> repeated(std::initializer_list<std::size_t> pattern, std::size_t blocks) {
    std::vector<std::size_t> out;
    while (out.size() < blocks)
        for (std::size_t frames : pattern) out.push_back(frames);
    out.resize(blocks);
    return out;
}

// Adds the parameter to the recorder fixture, so the cases share its store, flags and scripted
// devices.
class RecorderClockTest : public RecorderTest, public ::testing::WithParamInterface<UnevenCase> {};

TEST_P(RecorderClockTest, FileHoldsOneSecondPerSecondWithBothChannelsAligned) {
    const UnevenCase& c = GetParam();
    devices.system_available = c.system_session;
    std::vector<float> mic_sent;
    std::vector<float> system_sent;
    for (std::size_t b = 0; b < c.mic_frames.size(); ++b) {
        const float gain = c.mic_gain.empty() ? 0.3F : c.mic_gain[b];
        // Numbering goes on from the frames already sent on that side, not from the block's
        // position. Both lists hold one value per frame, so their sizes are the next frame
        // numbers; they must be read before this block is added to them.
        ScriptedBlock block{numbered(mic_sent.size(), c.mic_frames[b], 1, gain),
                            numbered(system_sent.size(), c.system_frames[b], 2, 0.3F)};
        mic_sent.insert(mic_sent.end(), block.mic.begin(), block.mic.end());
        // Steps over the right channel, because both channels of a far-side frame hold the same
        // value. One entry per frame is also what the file's right channel is compared with.
        for (std::size_t i = 0; i < block.system.size(); i += 2) system_sent.push_back(block.system[i]);
        devices.script.push_back(std::move(block));
    }
    const std::size_t blocks = c.mic_frames.size();

    run();

    ASSERT_TRUE(flags.finished->load());
    EXPECT_EQ(row().duration_ms, static_cast<std::int64_t>(blocks * 500));
    auto wav = wav::read_float_wav(params.audio_path);
    ASSERT_TRUE(wav.has_value()) << wav.error();
    // In the jitter case a pair of blocks brings 24480 + 23520 = 48000 frames on each side. The
    // total is therefore exact, although no single block is 24000 frames long.
    ASSERT_EQ(wav->samples.size(), blocks * block_frames * 2);
    system_sent.resize(blocks * block_frames, 0.0F); // a far side that never came is silence
    // Misplaced frames are counted and checked once, so a shift gives one failure and not one for
    // each of up to 960000 frames. Exact comparison of floats is meant here: the samples must
    // reach the file unchanged.
    std::size_t misplaced = 0;
    for (std::size_t f = 0; f < blocks * block_frames; ++f)
        if (wav->samples[2 * f] != mic_sent[f] || wav->samples[2 * f + 1] != system_sent[f]) ++misplaced;
    EXPECT_EQ(misplaced, 0U);

    if (c.mic_segment) {
        // The microphone is written as it comes, so its speech is found while recording, where the file holds it.
        auto segments = store->get_segments(params.id);
        ASSERT_TRUE(segments.has_value());
        ASSERT_EQ(segments->size(), 1U);
        EXPECT_EQ((*segments)[0].t_start_ms, c.mic_segment->first);
        EXPECT_EQ((*segments)[0].t_end_ms, c.mic_segment->second);
        EXPECT_EQ((*segments)[0].channel, "mic");
        EXPECT_THAT(event_names(), ::testing::ElementsAre("meetings://utterance", "meetings://state"));
    }
}

// One gain for each block of the ten-block cases, counted from 0. Blocks 2 and 3 span 2 * 500 =
// 1000 ms to 4 * 500 = 2000 ms, the segment those cases expect.
const std::vector<float> speech_in_blocks_two_and_three = {0, 0, 0.3F, 0.3F, 0, 0, 0, 0, 0, 0};

// In Jitter the sides take turns being 960 frames behind, so the recorder has to carry the surplus
// over to the next block instead of padding it. StalledFarSide opens a session that delivers
// nothing, while NoFarSide has no session. Both must give the same file and the same microphone
// segment.
INSTANTIATE_TEST_SUITE_P(
    UnevenSides, RecorderClockTest,
    ::testing::Values(UnevenCase{"Jitter", true, repeated({24480, 23520}, 40), repeated({23520, 24480}, 40), {}, {}},
                      UnevenCase{"StalledFarSide", true, repeated({24000}, 10), repeated({0}, 10),
                                 speech_in_blocks_two_and_three, std::pair<std::int64_t, std::int64_t>{1000, 2000}},
                      UnevenCase{"NoFarSide", false, repeated({24000}, 10), repeated({0}, 10),
                                 speech_in_blocks_two_and_three, std::pair<std::int64_t, std::int64_t>{1000, 2000}}),
    [](const ::testing::TestParamInfo<UnevenCase>& info) { return info.param.name; });

TEST(RecorderWriteBlock, EmptyBlocksWriteNothing) {
    testing::TempFolder folder;
    auto writer = wav::WavWriter::create(folder.path() / "a.wav");
    ASSERT_TRUE(writer.has_value());
    // An empty block is a success that leaves the data length at 0, so callers need not test for
    // it first.
    EXPECT_TRUE(recorder::write_block(*writer, {}).has_value());
    EXPECT_EQ(writer->data_bytes(), 0U);
    const std::vector<float> frame = {0.5F, -0.5F};
    // Two floats are one stereo frame, so the frame count goes up by 1.
    EXPECT_TRUE(recorder::write_block(*writer, frame).has_value());
    EXPECT_EQ(writer->frames_written(), 1U);
}

} // namespace
} // namespace norvalesk::meetings
