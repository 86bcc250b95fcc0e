/*
 * Drives meetings_start and meetings_stop as the application would, with the recorder on its own
 * thread and scripted devices in place of real ones. A start puts the meeting in the state's
 * active slot and a stop raises its flag, waits for the recorder to end and empties the slot, so
 * only one recording can run at a time. Tests wait for the script to finish before they stop,
 * since the outcome depends on how much audio was taken in. The last tests check that meeting ids
 * are version 4 UUIDs and differ between a process and its fork.
 */
#include "meetings/recording_commands.hpp"

#include "meetings/engine_selection.hpp"

#include "fakes/fake_application.hpp"
#include "fakes/scoped_env.hpp"
#include "recorder_fakes.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

namespace norvalesk::meetings {
namespace {

using testing::silence;
using testing::tone;

class RecordingCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = MeetingStore::open(folder.path() / "meetings.db");
        ASSERT_TRUE(opened.has_value()) << opened.error();
        state = std::make_unique<MeetingsState>(folder.path() / "audio",
                                                std::shared_ptr<MeetingStore>(std::move(*opened)),
                                                ModelManager::open(folder.path() / "models"));
    }

    // Shared ownership lets the test watch script_done, or change the hold, while the recorder is
    // using the same devices.
    std::shared_ptr<testing::FakeDevices> devices_with(std::vector<testing::ScriptedBlock> blocks) {
        auto devices = std::make_shared<testing::FakeDevices>();
        for (auto& block : blocks) devices->script.push_back(std::move(block));
        return devices;
    }

    // Whether the flag was raised within the limit.
    static bool wait_for(const std::atomic<bool>& flag, std::chrono::seconds limit = std::chrono::seconds(30)) {
        // The flag is looked at before the time, so one raised during the last pause still counts.
        // The steady clock keeps the limit right if the system time is changed.
        for (const auto until = std::chrono::steady_clock::now() + limit; !flag.load();) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    testing::TempFolder folder;
    // Declared before state and so destroyed after it, because work started through the state
    // reports to this object.
    norvalesk::testing::FakeApplication app;
    std::unique_ptr<MeetingsState> state;
    // Turns the scripted engine on for the fixture, since the model folder is empty and a start
    // would otherwise be refused.
    norvalesk::testing::ScopedEnv dev_engine{engine::dev_engine_variable, "1"};
};

TEST_F(RecordingCommandsTest, StartRecordsUntilStopAndRefusesASecondStart) {
    std::vector<testing::ScriptedBlock> blocks;
    // Six loud microphone blocks and three quiet ones make the 9 * 500 = 4500 ms checked below.
    // The far side stays silent, so the one segment belongs to "eu".
    for (int i = 0; i < 6; ++i) blocks.push_back({tone(24000, 1), silence(24000, 2)});
    for (int i = 0; i < 3; ++i) blocks.push_back({silence(24000, 1), silence(24000, 2)});
    auto devices = devices_with(std::move(blocks));

    auto started = meetings_start(app, *state, std::nullopt, devices);
    ASSERT_TRUE(started.has_value()) << started.error();
    // The 4 that opens the third group is the UUID version, and 8, 9, a or b at the start of the
    // fourth is its variant.
    EXPECT_TRUE(std::regex_match(started->id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(started->status, "recording");
    EXPECT_EQ(started->title, "");
    EXPECT_EQ(started->origin, "recorded");
    EXPECT_EQ(started->audio_path, (folder.path() / "audio" / (started->id + ".wav")).string());

    // The first recording still holds the slot, even if its script has already played out, because
    // no stop has been asked for.
    auto second = meetings_start(app, *state, std::string("outra"), devices_with({}));
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(),
              "já existe uma gravação em andamento (" + started->id + "); encerre-a antes de iniciar outra");

    // Stopping earlier would cut the recording at a point that depends on thread timing, and the
    // duration and segment could not be foreseen.
    ASSERT_TRUE(wait_for(devices->script_done)) << "the recorder did not play the scripted blocks within 30 s";
    auto stopped = meetings_stop(*state);
    ASSERT_TRUE(stopped.has_value()) << stopped.error();
    ASSERT_TRUE(stopped->has_value());
    EXPECT_EQ((*stopped)->status, "processing"); // a segment waits for its minutes
    EXPECT_EQ((*stopped)->duration_ms, 4500);
    auto segments = state->store()->get_segments(started->id);
    ASSERT_TRUE(segments.has_value());
    ASSERT_EQ(segments->size(), 1U);
    EXPECT_EQ((*segments)[0].speaker_key, "eu");

    // With the slot empty, a stop is no error: it succeeds and returns no meeting.
    auto again = meetings_stop(*state);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->has_value());
}

TEST_F(RecordingCommandsTest, StopEndsAsReadyWithoutSegmentsAndAsErrorAfterAFailure) {
    struct Case {
        std::string name;
        std::vector<testing::ScriptedBlock> blocks;
        std::optional<std::string> engine_failure;
        std::string status;
    };
    std::vector<Case> cases;
    // Silence gives no segment, so nothing is left to process and the meeting goes straight to
    // "ready".
    cases.push_back({"silence", {{silence(24000, 1), silence(24000, 2)}}, std::nullopt, "ready"});
    cases.push_back({"engine fails", {}, std::string("sem motor"), "error"});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto devices = devices_with(std::move(c.blocks));
        devices->engine_failure = c.engine_failure;
        auto started = meetings_start(app, *state, std::string("t"), devices);
        ASSERT_TRUE(started.has_value()) << started.error();
        // A recorder whose engine fails may not get as far as the script, so waiting for the
        // script's end could use up the whole limit.
        if (!c.engine_failure) {
            ASSERT_TRUE(wait_for(devices->script_done)) << "the recorder did not play the scripted blocks within 30 s";
        }
        auto stopped = meetings_stop(*state);
        ASSERT_TRUE(stopped.has_value()) << stopped.error();
        ASSERT_TRUE(stopped->has_value());
        EXPECT_EQ((*stopped)->status, c.status);
        auto slot = state->lock_active();
        ASSERT_TRUE(slot.has_value());
        // The slot is emptied after a failure as well as after a normal end; otherwise the next
        // start would find it taken.
        EXPECT_EQ(**slot, nullptr);
    }
}

TEST_F(RecordingCommandsTest, StopGivesUpAfterItsLimitAndTheRecorderEndsLater) {
    auto devices = devices_with({});
    // While held, the recorder does not end, even with its stop flag raised.
    devices->set_hold(true);
    auto started = meetings_start(app, *state, std::nullopt, devices);
    ASSERT_TRUE(started.has_value()) << started.error();

    // A clock that moves 50 ms per pause, so the 30 s pass without waiting for them.
    auto clock = std::make_shared<std::chrono::steady_clock::time_point>();
    int pauses = 0;
    StopWait wait;
    // Both functions share one clock value, which only the pauses move forward. The wait therefore
    // takes the same number of steps on any machine.
    wait.now = [clock] { return *clock; };
    wait.sleep = [clock, &pauses](std::chrono::milliseconds pause) {
        *clock += pause;
        ++pauses;
    };
    auto stopped = meetings_stop(*state, wait);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), stop_timeout_text);
    // 30000 ms in pauses of 50 ms.
    EXPECT_EQ(pauses, 600);
    {
        // Giving up does not drop the meeting: it keeps the slot with its stop flag raised, so the
        // recorder can still end by itself. The surrounding block releases the lock before the
        // test goes on.
        auto slot = state->lock_active();
        ASSERT_TRUE(slot.has_value() && **slot);
        EXPECT_EQ((**slot)->id, started->id);
        EXPECT_TRUE((**slot)->stop->load());
    }

    devices->set_hold(false);
    // Copies the pointer out of the slot. The lock is a temporary that ends with this statement,
    // so it is not held during the wait that follows.
    std::shared_ptr<ActiveMeeting> active = **state->lock_active();
    while (!active->over()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // No stop has taken the old meeting out of the slot, yet a new start is accepted because that
    // meeting is over.
    auto restarted = meetings_start(app, *state, std::nullopt, devices_with({}));
    EXPECT_TRUE(restarted.has_value()) << restarted.error();
    // Ends the second recorder before the fixture and the application it reports to are destroyed.
    ASSERT_TRUE(meetings_stop(*state).has_value());
}

TEST_F(RecordingCommandsTest, WithoutTheSwitchAnAbsentModelRefusesTheStartWithoutARow) {
    // Overrides the fixture's "1", so the start has to look for the model.
    norvalesk::testing::ScopedEnv off(engine::dev_engine_variable, nullptr);
    auto started = meetings_start(app, *state, std::nullopt, devices_with({}));
    ASSERT_FALSE(started.has_value());
    // The download starts (and, with no revision pinned in this build, fails on its own thread).
    EXPECT_EQ(started.error(), "o modelo local (Parakeet pt-BR) ainda não foi baixado; o download começou agora — tente de "
                               "novo quando terminar");
    // The refusal comes before the row is created, so no meeting is left behind that was never
    // recorded.
    auto rows = state->store()->list_meetings();
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());

    // Only exactly "1" turns the scripted engine on.
    norvalesk::testing::ScopedEnv other(engine::dev_engine_variable, "true");
    EXPECT_FALSE(meetings_start(app, *state, std::nullopt, devices_with({})).has_value());
    // The provisioner reports to `app`, which must outlive it.
    EXPECT_TRUE(state->models()->wait_until_idle(std::chrono::seconds(30)));
}

TEST(MeetingIds, AreDistinctVersionFourUuids) {
    const std::string a = new_meeting_id();
    const std::string b = new_meeting_id();
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << a;
}

TEST(MeetingIds, AForkedProcessDrawsOtherIdsThanItsParent) {
    // A generator kept in the process would hand the child the parent's next id.
    (void)new_meeting_id();
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child only draws an id and sends it. It leaves through _exit, which skips the exit
    // handlers and buffered output copied from the parent, and it makes no test assertions, since
    // their results would be lost with it.
    if (child == 0) {
        const std::string id = new_meeting_id();
        const bool sent = ::write(pipe_ends[1], id.data(), id.size()) == static_cast<ssize_t>(id.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    const std::string parent = new_meeting_id();
    // A UUID in text form has 32 hex digits and 4 dashes.
    std::string from_child(36, '\0');
    // The parent's own write end is closed by now, so if the child ends without writing, this
    // returns 0 instead of blocking for good. So few bytes are written to the pipe in one piece,
    // and a single read is enough.
    const auto got = ::read(pipe_ends[0], from_child.data(), from_child.size());
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked only after waitpid, so the child is collected even when the read came up short.
    ASSERT_EQ(got, 36);
    EXPECT_NE(from_child, parent);
}

} // namespace
} // namespace norvalesk::meetings
