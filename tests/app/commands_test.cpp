/*
 * Drives the command table through its dispatcher with a fake application, checking which commands
 * exist, where they run, how bad arguments are refused and what handlers answer. Most tests use
 * one helper that builds an invocation, dispatches it and pumps the fake main loop until an answer
 * is captured. Meetings commands need a state managed on the application first, so those tests put
 * in one over an in-memory library. Answers are mostly compared as whole JSON or error text, so a
 * changed key order or wording fails here.
 */
#include "app/commands.hpp"
#include "fakes/fake_application.hpp"
#include "gate/computer/computer_use_state.hpp"
#include "meetings/meetings_state.hpp"
#include "fakes/scoped_env.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace norvalesk::app {
namespace {

using testing::CapturedAnswer;
using testing::FakeApplication;
using testing::make_invocation;

// A meetings state over an in-memory library, enough for argument decoding.
std::shared_ptr<meetings::MeetingsState> decoding_meetings_state() {
    // Each call opens a fresh in-memory library, so no test sees another's meetings.
    auto store = meetings::MeetingStore::open(":memory:");
    EXPECT_TRUE(store.has_value());
    // Neither folder is meant to exist: the tests that use this state need no recorded audio and
    // no model.
    return std::make_shared<meetings::MeetingsState>("/nonexistent/audio",
                                                     std::shared_ptr<meetings::MeetingStore>(std::move(*store)),
                                                     meetings::ModelManager::open("/nonexistent/models"));
}

// Dispatches a command that the table must know and waits for its answer. With up to 200 sleeps of
// 5 ms, a silent command gets about a second; it is then recorded as a failure and a default
// Answer is returned, so the caller can go on.
shell::Answer dispatch(FakeApplication& app, const std::string& command, Json args = Json::object()) {
    CapturedAnswer answer;
    auto invocation = make_invocation(command, std::move(args), answer);
    EXPECT_TRUE(dispatch_command(app, invocation)) << command;
    for (int i = 0; i < 200 && !answer.get(); ++i) {
        // The test thread plays the main loop, so work queued for that loop has to be pumped from
        // here.
        app.drain_main_loop();
        // The answer is checked again after draining, so one that has just arrived costs no sleep.
        if (!answer.get()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(answer.get().has_value()) << command << " never answered";
    return answer.get().value_or(shell::Answer{});
}

TEST(CommandTable, HoldsTheTwentySevenCommandsWithTheirPlacement) {
    auto table = command_table();
    ASSERT_EQ(table.size(), 27u);
    std::set<std::string_view> tasks;
    std::set<std::string_view> names;
    for (const auto& command : table) {
        names.insert(command.name);
        if (command.runs == Runs::Task) tasks.insert(command.name);
    }
    // The set drops duplicates, so its size matches the table's only when each name is unique.
    EXPECT_EQ(names.size(), 27u);
    // The whole set is compared, so a command that gains or loses task placement must be changed
    // here too.
    EXPECT_EQ(tasks, (std::set<std::string_view>{"gate_microphone_probe", "gate_system_audio_probe",
                                                  "gate_overlay_probe", "gate_transcription_probe",
                                                  "gate_shortcut_probe", "gate_overlay_close"}));
}

TEST(CommandTable, NamesAreComparedExactly) {
    FakeApplication app;
    // The names differ from real ones by case, by a trailing or leading space, or are foreign or
    // empty; no trimming or case folding may make them match.
    for (std::string name : {"Meetings_list", "meetings_list ", " open_external", "plugin:app|version", ""}) {
        CapturedAnswer answer;
        auto invocation = make_invocation(name, Json::object(), answer);
        // An unknown name must be both declined and left unanswered.
        EXPECT_FALSE(dispatch_command(app, invocation)) << name;
        EXPECT_FALSE(answer.get().has_value());
    }
}

TEST(CommandTable, MeetingsCommandsNeedTheManagedStateBeforeDecoding) {
    FakeApplication app;
    // The meeting id is missing as well, so the answer shows which check comes first: the state is
    // reported, not the argument.
    auto answer = dispatch(app, "meetings_get", Json::object());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, shell::state_not_managed("meetings_get"));
}

// One call that must be refused, with the whole error text expected for it.
struct DecodeCase {
    std::string command;
    Json args;
    std::string expected_error;
};

// Only carries the parameter type; each case builds its own application in the test body.
class ArgumentDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ArgumentDecoding, RefusesBeforeTheHandlerRuns) {
    FakeApplication app;
    // Without a managed state the meetings cases would stop at the missing-state error and never
    // reach decoding.
    app.state().manage(decoding_meetings_state());
    auto answer = dispatch(app, GetParam().command, GetParam().args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, GetParam().expected_error);
}

// The expected texts come from the shell's own helpers, so the cases pin which argument is blamed
// and why, not the wording around it. They cover absent, null and wrongly typed values. A null for
// a required string is reported as a wrong type, not as a missing argument, while a wrong type in
// an optional one such as `title` is still refused.
INSTANTIATE_TEST_SUITE_P(
    Commands, ArgumentDecoding,
    ::testing::Values(
        DecodeCase{"meetings_get", Json::object(), shell::missing_argument("meetings_get", "meetingId")},
        DecodeCase{"meetings_get", {{"meetingId", 5}},
                   shell::invalid_argument("meetings_get", "meetingId", "invalid type: integer `5`, expected a string")},
        DecodeCase{"meetings_get", {{"meetingId", nullptr}},
                   shell::invalid_argument("meetings_get", "meetingId", "invalid type: null, expected a string")},
        DecodeCase{"meetings_start", {{"title", 3.5}},
                   shell::invalid_argument("meetings_start", "title",
                                           "invalid type: floating point `3.5`, expected a string")},
        DecodeCase{"meetings_save_minutes", {{"meetingId", "m"}, {"markdown", "# a"}, {"edited", "x"}},
                   shell::invalid_argument("meetings_save_minutes", "edited",
                                           "invalid type: string \"x\", expected a boolean")},
        // Decoding follows the table's order: the first bad argument is the one reported.
        DecodeCase{"meetings_rename_speaker", {{"speakerKey", 1}},
                   shell::missing_argument("meetings_rename_speaker", "meetingId")},
        DecodeCase{"open_external", {{"url", Json::array()}},
                   shell::invalid_argument("open_external", "url", "invalid type: sequence, expected a string")},
        DecodeCase{"open_external", Json::object(), shell::missing_argument("open_external", "url")},
        DecodeCase{"google_login_start", {{"config", "{}"}}, shell::missing_argument("google_login_start", "state")},
        DecodeCase{"computer_channel_start", {{"url", "ws://127.0.0.1/desktop/channel"}, {"token", ""}, {"devUserId", false}},
                   shell::invalid_argument("computer_channel_start", "devUserId",
                                           "invalid type: boolean `false`, expected a string")}));

TEST(CommandTable, AcceptedArgumentsReachTheHandler) {
    FakeApplication app;
    app.state().manage(decoding_meetings_state());
    // Null optional values and unknown keys pass decoding; the handler's own answer comes back.
    struct Case {
        std::string command;
        Json args;
        std::string answer;
    };
    // Meeting `m` is not in the empty library, so the not-found text can only come from past the
    // decoding step.
    for (const auto& c : std::vector<Case>{
             {"meetings_set_case", {{"meetingId", "m"}, {"caseId", nullptr}}, "reunião não encontrada"},
             {"meetings_get", {{"meetingId", "m"}}, "reunião não encontrada"},
             }) {
        auto answer = dispatch(app, c.command, c.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, c.answer) << c.command;
    }
}

TEST(CommandTable, MeetingsCommandsAnswerFromTheLibrary) {
    FakeApplication app;
    app.state().manage(decoding_meetings_state());
    EXPECT_EQ(dispatch(app, "meetings_list").text, "[]");
    EXPECT_EQ(dispatch(app, "meetings_stop").text, "null"); // nothing is recording
    auto status = dispatch(app, "meetings_status");
    ASSERT_TRUE(status.ok);
    // Only the start is compared: whether the engine is available is left open, so the test passes
    // either way.
    EXPECT_TRUE(status.text.starts_with(R"({"activeId":null,"engineAvailable":)")) << status.text;
    auto model = dispatch(app, "meetings_model_status");
    // The models folder does not exist, so the model is absent and both byte counts are zero.
    EXPECT_EQ(model.text, R"({"state":"absent","bytesDone":0,"bytesTotal":0,"error":null})");
}

TEST(CommandTable, OpenExternalRefusesClearTextAddresses) {
    FakeApplication app;
    auto answer = dispatch(app, "open_external", {{"url", "http://x"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "only https URLs can be opened");
}

TEST(CommandTable, ChannelStopRaisesTheGenerationByOneEachTime) {
    FakeApplication app;
    auto state = std::make_shared<gate::computer::ComputerUseState>();
    ASSERT_TRUE(app.state().manage(state));
    // Only the difference is checked, whatever value the state starts with: three stops must add
    // exactly three, though no channel was started here.
    auto before = state->generation().load();
    for (int i = 0; i < 3; ++i) {
        auto answer = dispatch(app, "computer_channel_stop");
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.text, "null");
    }
    EXPECT_EQ(state->generation().load(), before + 3);
}

TEST(CommandTable, ProbeCatalogueAnswersFiveRowsInOrder) {
    FakeApplication app;
    auto answer = dispatch(app, "gate_probe_catalog");
    ASSERT_TRUE(answer.ok);
    // Compared as one string, so the order of rows and keys and the accented labels are all fixed.
    EXPECT_EQ(answer.text,
              R"([{"capability":"microphone","label":"Captura de microfone","command":"gate_microphone_probe"},)"
              R"({"capability":"system_audio","label":"Captura de áudio de sistema","command":"gate_system_audio_probe"},)"
              R"({"capability":"overlay","label":"Overlay","command":"gate_overlay_probe"},)"
              R"({"capability":"transcription","label":"Transcrição","command":"gate_transcription_probe"},)"
              R"({"capability":"shortcuts","label":"Atalhos globais","command":"gate_shortcut_probe"}])");
}

TEST(CommandTable, GateAudioDirFollowsTheEnvironment) {
    FakeApplication app;
    // The lambda limits how long the variable is set. The helper waits for the answer before it
    // returns, so the command has finished by the time ScopedEnv goes out of scope.
    auto answer = [&] {
        const norvalesk::testing::ScopedEnv folder("NORVALESK_GATE_AUDIO_DIR", "/srv/gate audio");
        return dispatch(app, "gate_audio_dir");
    }();
    EXPECT_TRUE(answer.ok);
    // The answer is JSON text, hence the quotes within the expected string.
    EXPECT_EQ(answer.text, "\"/srv/gate audio\"");
}

TEST(CommandTable, OverlayCloseRunsAsATaskAndClosesOnTheMainLoop) {
    FakeApplication app;
    EXPECT_EQ(dispatch(app, "gate_overlay_close").text, "null"); // no overlay is a success

    ASSERT_TRUE(app.create_window({.label = "gate-overlay", .page = "overlay.html"}));
    CapturedAnswer answer;
    // Dispatched by hand, because the helper waits for the answer and would hide whether it came
    // inline.
    auto invocation = make_invocation("gate_overlay_close", Json::object(), answer, "gate-panel");
    ASSERT_TRUE(dispatch_command(app, invocation));
    EXPECT_FALSE(answer.get().has_value()); // handed to the runtime, not answered inline
    for (int i = 0; i < 200 && !answer.get(); ++i) {
        app.drain_main_loop();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(answer.get());
    EXPECT_TRUE(answer.get()->ok);
    EXPECT_TRUE(app.fake_window("gate-overlay")->closed);

    // The first overlay has been closed, so a new window with the same label is needed for the
    // refusal.
    ASSERT_TRUE(app.create_window({.label = "gate-overlay", .page = "overlay.html"}));
    app.fake_window("gate-overlay")->refuse_close = true;
    auto refused = dispatch(app, "gate_overlay_close");
    EXPECT_FALSE(refused.ok);
    // The window's own reason follows the command's message, so both parts must survive.
    EXPECT_EQ(refused.text, "não foi possível fechar o overlay: the window refused to close");
}

} // namespace
} // namespace norvalesk::app
