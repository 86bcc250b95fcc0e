/*
 * Starts and stops the one recording that the active slot may hold. A start keeps the slot locked
 * from the check for a running recording until the new one is stored, so two starts cannot both
 * pass. A stop locks the slot twice, briefly, and in between waits unlocked on the meeting's
 * finished and failed flags.
 */
#include "meetings/recording_commands.hpp"

#include "meetings/engine_selection.hpp"
#include "meetings/speech_model_source.hpp"
#include "gate/clock.hpp"
#include "support/text.hpp"
#include "support/uuid.hpp"

namespace norvalesk::meetings {

namespace {

// Refuses the start, with the model's state, while no engine can be had.
Status check_engine(shell::Application& app, ModelManager& models) {
    PinnedSpeechModel snapshot(models.pin());
    if (engine::engine_available(models.model_directory(), snapshot)) return {};
    // Absent and Error also begin the download before refusing, so a later try can succeed. If
    // that fails, its error is returned in place of the message.
    switch (models.status().state) {
    case ModelState::Absent:
        NV_TRY_STATUS(models.provision(app));
        return failure("o modelo local (Parakeet pt-BR) ainda não foi baixado; o download começou agora — tente de "
                       "novo quando terminar");
    case ModelState::Downloading:
        return failure("o modelo de transcrição ainda está baixando — inicie a gravação quando o cartão de modelo "
                       "mostrar pronto");
    case ModelState::Error:
        NV_TRY_STATUS(models.provision(app));
        return failure("o download do modelo havia falhado; ele recomeçou agora (retoma de onde parou) — tente de "
                       "novo quando terminar");
    // A model that turned Ready after the engine check above lets the start go on.
    case ModelState::Ready: break;
    }
    return {};
}

} // namespace

std::string new_meeting_id() { return random_uuid_v4(); }

Result<MeetingRecord> meetings_start(shell::Application& app, MeetingsState& state,
                                     const std::optional<std::string>& title) {
    return meetings_start(app, state, title, recorder::system_devices(state.models()->pin()));
}

Result<MeetingRecord> meetings_start(shell::Application& app, MeetingsState& state,
                                     const std::optional<std::string>& title,
                                     std::shared_ptr<recorder::RecorderDevices> devices) {
    auto slot = NV_TRY(state.lock_active());
    // A recording that is over may still sit in the slot; dropping it here spares the user a stop
    // before the next start.
    if (*slot) {
        if (!(*slot)->over())
            return failure(concat("já existe uma gravação em andamento (", (*slot)->id,
                                  "); encerre-a antes de iniciar outra"));
        *slot = nullptr;
    }
    NV_TRY_STATUS(check_engine(app, *state.models()));

    recorder::StartParams params;
    params.id = new_meeting_id();
    params.audio_path = state.audio_folder() / (params.id + ".wav");
    params.started_at = gate::clock::now_iso8601_utc();
    params.title = title.value_or("");
    // Copied because params is moved into spawn below.
    const std::string id = params.id;

    auto active = NV_TRY(recorder::spawn(app, state.store(), std::move(params),
                                         state.models()->model_directory(), std::move(devices)));
    auto shared = std::make_shared<ActiveMeeting>(std::move(active));
    // Read straight after spawn, so the row must already be stored when spawn returns.
    auto row = state.store()->get_meeting(id);
    if (!row || !*row) {
        // Nobody could stop this recorder otherwise: end it now.
        shared->stop->store(true);
        if (!row) return failure(row.error());
        return failure(std::string("a reunião não apareceu na biblioteca"));
    }
    *slot = std::move(shared);
    return std::move(**row);
}

Result<std::optional<MeetingRecord>> meetings_stop(MeetingsState& state) { return meetings_stop(state, StopWait{}); }

Result<std::optional<MeetingRecord>> meetings_stop(MeetingsState& state, const StopWait& wait) {
    std::shared_ptr<ActiveMeeting> meeting;
    {
        auto slot = NV_TRY(state.lock_active());
        if (!*slot) return std::optional<MeetingRecord>{};
        // This shared copy keeps the meeting alive while the lock is released.
        meeting = *slot;
    }
    meeting->stop->store(true);
    const auto deadline = wait.now() + wait.limit;
    // With the default 30,000 ms limit and 50 ms poll this sleeps about 600 times at most. A
    // timeout leaves the slot and the stop request in place, so a later call can wait again.
    while (!meeting->finished->load()) {
        if (meeting->failed->load()) break;
        if (wait.now() >= deadline) return failure(std::string(stop_timeout_text));
        wait.sleep(wait.poll);
    }
    {
        auto slot = NV_TRY(state.lock_active());
        // Another call may have changed the slot during the wait; only the one that still finds
        // its own meeting clears it and goes on.
        if (*slot != meeting) return std::optional<MeetingRecord>{};
        *slot = nullptr;
    }

    auto& store = *state.store();
    auto record = NV_TRY(store.get_meeting(meeting->id));
    // A row still in processing without segments is moved to ready, then read again so the answer
    // carries the new status.
    if (!record || record->status != "processing") return record;
    auto segments = NV_TRY(store.get_segments(meeting->id));
    if (!segments.empty()) return record;
    NV_TRY_STATUS(store.set_status(meeting->id, "ready"));
    return store.get_meeting(meeting->id);
}

} // namespace norvalesk::meetings
