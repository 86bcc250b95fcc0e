/*
 * Answers command calls by looking the name up in one table and running the handler beside it. A
 * handler fetches the managed state it needs, decodes its arguments, calls the function that does
 * the work and returns JSON or an error text; NV_TRY leaves at the first failure. dispatch_command
 * runs Runs::Main entries in place and hands Runs::Task entries to the runtime, where Body picks
 * the place. Either way answer() settles the reply from what the handler returned. command_table()
 * is built from the same table, so the published names and the dispatched ones can't drift apart.
 */
#include "app/commands.hpp"

#include "app/arguments.hpp"
#include "app/gate_commands.hpp"
#include "app/open_external.hpp"
#include "gate/catalog.hpp"
#include "gate/computer/channel.hpp"
#include "gate/computer/computer_use_state.hpp"
#include "gate/computer/host_registration.hpp"
#include "gate/overlay.hpp"
#include "gate/record.hpp"
#include "gate/store.hpp"
#include "google_login/google_login_start.hpp"
#include "meetings/library_commands.hpp"
#include "meetings/meetings_state.hpp"
#include "meetings/records_text.hpp"
#include "meetings/recorder_status.hpp"
#include "meetings/recording_commands.hpp"

#include <algorithm>
#include "support/text.hpp"
#include "support/utf8.hpp"
#include <memory>

namespace norvalesk::app {

namespace {

using shell::Application;
using shell::Invocation;

// What a handler answers: a JSON value, or the error text.
using CommandResult = Result<OrderedJson>;
using Handler = CommandResult (*)(Application&, Invocation&);

// Where a task's body runs once the task has started: windows are touched only from the main loop;
// probes that sleep or wait go to the blocking pool, so they never hold a task worker.
enum class Body { OnRuntime, OnMainLoop, OnBlockingPool };

// One table row. The body matters only for Runs::Task, because dispatch_command answers a
// Runs::Main command before reading it; a task row that leaves it out runs directly on the
// runtime.
struct Command {
    CommandInfo info;
    Handler handler;
    Body body = Body::OnRuntime;
};

// JSON null, the answer of commands that have nothing to report beyond having succeeded.
const OrderedJson null_answer = nullptr;

// Turns a bare status into an answer: success becomes null, failure keeps its error text.
CommandResult done(const Status& status) {
    if (!status) return failure(status.error());
    return null_answer;
}

// The shared pointer keeps the state alive for as long as the handler holds it. When no such state
// was registered, the caller gets an error naming the command instead of a null pointer to check.
Result<std::shared_ptr<meetings::MeetingsState>> meetings_state(Application& app, const Invocation& invocation) {
    auto state = app.state().get<meetings::MeetingsState>();
    if (!state) return failure(shell::state_not_managed(invocation.command));
    return state;
}

// Same contract as meetings_state(), for the state that manage_computer_use() registers at
// start-up.
Result<std::shared_ptr<gate::computer::ComputerUseState>> computer_use_state(Application& app,
                                                                             const Invocation& invocation) {
    auto state = app.state().get<gate::computer::ComputerUseState>();
    if (!state) return failure(shell::state_not_managed(invocation.command));
    return state;
}

// The result only refers to the invocation's command and args, so it must not outlive the
// invocation. The values read from it are copies and may be kept.
Arguments arguments_of(const Invocation& invocation) { return {invocation.command, invocation.args}; }

// --- meetings -------------------------------------------------------------------------

template<typename Record>
CommandResult record(const Result<Record>& result) {
    // For calls that return one record: the error text passes through unchanged, and a success is
    // converted with the record's own to_json().
    if (!result) return failure(result.error());
    return result->to_json();
}

// A large library and a long meeting are answered with text written straight from the records (the
// same bytes as their JSON tree, without building it); the reply keeps that first answer and drops
// the null returned after it.
CommandResult meetings_list(Application& app, Invocation& invocation) {
    auto state = NV_TRY(meetings_state(app, invocation));
    auto meetings = NV_TRY(meetings::meetings_list(*state));
    invocation.reply.resolve_text(meetings::json_text(meetings));
    return null_answer;
}

// The state is looked up before the argument is decoded, so with both missing the caller hears
// about the state. The other meetings handlers keep this order.
CommandResult meetings_get(Application& app, Invocation& invocation) {
    auto state = NV_TRY(meetings_state(app, invocation));
    auto meeting_id = NV_TRY(arguments_of(invocation).text("meetingId"));
    auto detail = NV_TRY(meetings::meetings_get(*state, meeting_id));
    invocation.reply.resolve_text(meetings::json_text(detail));
    return null_answer;
}

// The title may be left out or null; both reach the recorder as an empty optional.
CommandResult meetings_start(Application& app, Invocation& invocation) {
    auto state = NV_TRY(meetings_state(app, invocation));
    auto title = NV_TRY(arguments_of(invocation).optional_text("title"));
    return record(meetings::meetings_start(app, *state, title));
}

// Null when nothing was recording.
CommandResult meetings_stop(Application& app, Invocation& invocation) {
    // Two layers are unwrapped here: NV_TRY removes the possible error, and what remains is still
    // optional.
    auto state = NV_TRY(meetings_state(app, invocation));
    auto stopped = NV_TRY(meetings::meetings_stop(*state));
    if (!stopped) return null_answer;
    return stopped->to_json();
}

// The status call itself has no error path here; only a missing state can make this command fail.
CommandResult meetings_status(Application& app, Invocation& invocation) {
    auto state = NV_TRY(meetings_state(app, invocation));
    return meetings::meetings_status(*state).to_json();
}

CommandResult meetings_delete(Application& app, Invocation& invocation) {
    auto state = NV_TRY(meetings_state(app, invocation));
    auto meeting_id = NV_TRY(arguments_of(invocation).text("meetingId"));
    return done(meetings::meetings_delete(*state, meeting_id));
}

// A null caseId and an absent one arrive as the same empty optional, so the callee cannot tell
// them apart. An empty string stays a distinct value.
CommandResult meetings_set_case(Application& app, Invocation& invocation) {
    auto state = NV_TRY(meetings_state(app, invocation));
    auto arguments = arguments_of(invocation);
    auto meeting_id = NV_TRY(arguments.text("meetingId"));
    auto case_id = NV_TRY(arguments.optional_text("caseId"));
    return record(meetings::meetings_set_case(*state, meeting_id, case_id));
}

// When "edited" is absent it is passed on as unset rather than as false, which leaves that choice
// to meetings_save_minutes.
CommandResult meetings_save_minutes(Application& app, Invocation& invocation) {
    auto state = NV_TRY(meetings_state(app, invocation));
    auto arguments = arguments_of(invocation);
    auto meeting_id = NV_TRY(arguments.text("meetingId"));
    auto markdown = NV_TRY(arguments.text("markdown"));
    auto edited = NV_TRY(arguments.optional_boolean("edited"));
    return record(meetings::meetings_save_minutes(*state, meeting_id, markdown, edited));
}

// Both ids are required and are decoded before the library is called, so a bad argument changes
// nothing.
CommandResult meetings_mark_ingested(Application& app, Invocation& invocation) {
    auto state = NV_TRY(meetings_state(app, invocation));
    auto arguments = arguments_of(invocation);
    auto meeting_id = NV_TRY(arguments.text("meetingId"));
    auto document_id = NV_TRY(arguments.text("documentId"));
    return done(meetings::meetings_mark_ingested(*state, meeting_id, document_id));
}

// The three texts are decoded in order and the first bad one is the one reported. An empty
// displayName passes this check, which looks at the type only.
CommandResult meetings_rename_speaker(Application& app, Invocation& invocation) {
    auto state = NV_TRY(meetings_state(app, invocation));
    auto arguments = arguments_of(invocation);
    auto meeting_id = NV_TRY(arguments.text("meetingId"));
    auto speaker_key = NV_TRY(arguments.text("speakerKey"));
    auto display_name = NV_TRY(arguments.text("displayName"));
    return done(meetings::meetings_rename_speaker(*state, meeting_id, speaker_key, display_name));
}

CommandResult meetings_model_status(Application& app, Invocation& invocation) {
    auto state = NV_TRY(meetings_state(app, invocation));
    return state->models()->status().to_json();
}

// The status is read after provision() has returned, so the answer reflects what that call set in
// motion. If provision() fails, its error is the answer and no status is sent.
CommandResult meetings_model_provision(Application& app, Invocation& invocation) {
    auto state = NV_TRY(meetings_state(app, invocation));
    NV_TRY_STATUS(state->models()->provision(app));
    return state->models()->status().to_json();
}

// --- shell --------------------------------------------------------------------------

CommandResult open_external_command(Application&, Invocation& invocation) {
    auto url = NV_TRY(arguments_of(invocation).text("url"));
    return done(open_external(url));
}

// The browser opener is passed in as a function, so the login code needs no knowledge of how this
// program opens addresses. The answer is the port as a plain JSON number.
CommandResult google_login_start(Application& app, Invocation& invocation) {
    auto arguments = arguments_of(invocation);
    auto config = NV_TRY(arguments.text("config"));
    auto state = NV_TRY(arguments.text("state"));
    auto port = NV_TRY(google_login::google_login_start(app, config, state, open_in_system_browser));
    return OrderedJson(port);
}

// --- computer use -------------------------------------------------------------------

// Answers at once; the connection's fate arrives as "computer-channel" events.
CommandResult computer_channel_start(Application& app, Invocation& invocation) {
    // Arguments come first here, unlike in the meetings handlers: a malformed call is reported
    // even when the state is missing. The two dev ids are optional, while url and token are not.
    auto arguments = arguments_of(invocation);
    auto url = NV_TRY(arguments.text("url"));
    auto token = NV_TRY(arguments.text("token"));
    auto dev_user_id = NV_TRY(arguments.optional_text("devUserId"));
    auto dev_organization_id = NV_TRY(arguments.optional_text("devOrganizationId"));
    auto state = NV_TRY(computer_use_state(app, invocation));
    // The state and the decoded texts are moved into the channel, so none of these locals may be
    // used after this call.
    gate::computer::channel::start(app, std::move(state),
                                   {std::move(url), std::move(token), std::move(dev_user_id), std::move(dev_organization_id)});
    return null_answer;
}

// Stopping only advances the generation counter; the handler neither waits for the connection nor
// reports whether one was open. The counter rises on each call, even with no channel running.
CommandResult computer_channel_stop(Application& app, Invocation& invocation) {
    NV_TRY(computer_use_state(app, invocation))->generation().fetch_add(1, std::memory_order_seq_cst);
    return null_answer;
}

CommandResult computer_browser_register(Application&, Invocation&) {
    return OrderedJson(NV_TRY(gate::computer::browser_bridge::host::register_host()));
}

// The inner NV_TRY yields the state, the outer one the result of starting the bridge, so either
// failure ends the command with its own text.
CommandResult computer_browser_bridge_start(Application& app, Invocation& invocation) {
    return OrderedJson(NV_TRY(NV_TRY(computer_use_state(app, invocation))->bridge().start()));
}

// Answers null once stop() returns; only a missing state is reported as an error.
CommandResult computer_browser_bridge_stop(Application& app, Invocation& invocation) {
    NV_TRY(computer_use_state(app, invocation))->bridge().stop();
    return null_answer;
}

// --- gate ---------------------------------------------------------------------------

CommandResult gate_audio_dir(Application&, Invocation&) {
    auto folder = NV_TRY(gate::store::gate_audio_dir());
    return OrderedJson(support::path_text(folder));
}

// Rows follow the order of all_capabilities. Only the catalog is read, so asking for it runs no
// probe.
CommandResult gate_probe_catalog(Application&, Invocation&) {
    OrderedJson rows = OrderedJson::array();
    for (auto capability : gate::all_capabilities) rows.push_back(gate::catalog_entry(capability).to_json());
    return rows;
}

// Listed with Body::OnMainLoop because it touches the overlay window.
CommandResult gate_overlay_close(Application& app, Invocation&) { return done(gate::overlay::close(app)); }

// The probe functions return plain JSON, which becomes a successful answer here. A probe that did
// not work therefore resolves with a record saying so and does not reject the call.
CommandResult gate_microphone_probe(Application&, Invocation&) { return gate_commands::microphone_probe(); }
CommandResult gate_system_audio_probe(Application&, Invocation&) { return gate_commands::system_audio_probe(); }
CommandResult gate_transcription_probe(Application& app, Invocation&) { return gate_commands::transcription_probe(app); }
CommandResult gate_shortcut_probe(Application& app, Invocation&) { return gate_commands::shortcut_probe(app); }
// In the task itself: its window requests wait for the main loop, which stays free.
CommandResult gate_overlay_probe(Application& app, Invocation&) { return gate_commands::overlay_probe(app); }

// clang-format off
const Command commands[] = {
    {{"meetings_list", Runs::Main}, meetings_list},
    {{"meetings_get", Runs::Main}, meetings_get},
    {{"meetings_start", Runs::Main}, meetings_start},
    {{"meetings_stop", Runs::Main}, meetings_stop},
    {{"meetings_status", Runs::Main}, meetings_status},
    {{"meetings_delete", Runs::Main}, meetings_delete},
    {{"meetings_set_case", Runs::Main}, meetings_set_case},
    {{"meetings_save_minutes", Runs::Main}, meetings_save_minutes},
    {{"meetings_mark_ingested", Runs::Main}, meetings_mark_ingested},
    {{"meetings_rename_speaker", Runs::Main}, meetings_rename_speaker},
    {{"meetings_model_status", Runs::Main}, meetings_model_status},
    {{"meetings_model_provision", Runs::Main}, meetings_model_provision},
    {{"open_external", Runs::Main}, open_external_command},
    {{"google_login_start", Runs::Main}, google_login_start},
    {{"computer_channel_start", Runs::Main}, computer_channel_start},
    {{"computer_channel_stop", Runs::Main}, computer_channel_stop},
    {{"computer_browser_register", Runs::Main}, computer_browser_register},
    {{"computer_browser_bridge_start", Runs::Main}, computer_browser_bridge_start},
    {{"computer_browser_bridge_stop", Runs::Main}, computer_browser_bridge_stop},
    {{"gate_audio_dir", Runs::Main}, gate_audio_dir},
    {{"gate_probe_catalog", Runs::Main}, gate_probe_catalog},
    {{"gate_microphone_probe", Runs::Task}, gate_microphone_probe, Body::OnBlockingPool},
    {{"gate_system_audio_probe", Runs::Task}, gate_system_audio_probe, Body::OnBlockingPool},
    {{"gate_overlay_probe", Runs::Task}, gate_overlay_probe},
    {{"gate_transcription_probe", Runs::Task}, gate_transcription_probe, Body::OnBlockingPool},
    {{"gate_shortcut_probe", Runs::Task}, gate_shortcut_probe, Body::OnBlockingPool},
    {{"gate_overlay_close", Runs::Task}, gate_overlay_close, Body::OnMainLoop},
};
// clang-format on

const std::vector<CommandInfo> infos = [] {
    // Runs once, during static initialisation. commands is defined above in the same source file,
    // so it is ready by then; moving this block above the table would lose that order.
    std::vector<CommandInfo> list;
    for (const auto& command : commands) list.push_back(command.info);
    return list;
}();

// The one place where a handler's result reaches the reply, shared by the direct path and the
// tasks.
void answer(Invocation& invocation, const CommandResult& outcome) {
    if (outcome)
        invocation.reply.resolve(*outcome);
    else
        invocation.reply.reject(outcome.error());
}

} // namespace

// The span points into a constant that lives until the program exits, so callers may keep it.
std::span<const CommandInfo> command_table() { return infos; }

// True means the name was recognised, not that the answer has been sent: for a task the reply
// comes later, from wherever its body runs.
bool dispatch_command(Application& app, Invocation& invocation) {
    // The projection compares by name alone, and the view avoids building a string. The scan is
    // linear and exact, so case matters.
    auto it = std::ranges::find(commands, std::string_view(invocation.command),
                                [](const Command& command) { return command.info.name; });
    if (it == std::end(commands)) return false;
    Handler handler = it->handler;
    if (it->info.runs == Runs::Main) {
        answer(invocation, handler(app, invocation));
        return true;
    }
    // Slow gate work must not hold the main loop.
    auto moved = std::make_shared<Invocation>(std::move(invocation));
    // The invocation has been moved from, so from here on only the shared copy may be used.
    // Sharing it lets the closure be copied between queues and keeps the reply alive until the
    // last holder is gone. The application is held by reference and must outlive the task.
    auto run = [&app, moved, handler] { answer(*moved, handler(app, *moved)); };
    if (it->body == Body::OnMainLoop)
        app.runtime().spawn([&app, run] { app.post(run); });
    else if (it->body == Body::OnBlockingPool)
        app.runtime().spawn([&app, run, moved] {
            // If the blocking pool cannot take the job, the exception would end inside this task
            // and the page would wait for good. The catch answers with a failed record instead,
            // using the shared invocation for both the name and the reply.
            try {
                (void)app.runtime().spawn_blocking(run);
            } catch (const std::exception& error) {
                answer(*moved, gate_commands::unrunnable(moved->command, error.what()));
            }
        });
    else
        app.runtime().spawn(run);
    return true;
}
} // namespace norvalesk::app
