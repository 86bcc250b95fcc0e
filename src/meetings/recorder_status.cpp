/*
 * Collects the recording and engine state into one answer and turns it into JSON with explicit
 * nulls.
 */
#include "meetings/recorder_status.hpp"

#include "meetings/engine_selection.hpp"
#include "meetings/speech_model_source.hpp"

namespace norvalesk::meetings {

OrderedJson RecorderStatus::to_json() const {
    OrderedJson json = OrderedJson::object();
    json["activeId"] = active_id ? OrderedJson(*active_id) : OrderedJson(nullptr);
    json["engineAvailable"] = engine_available;
    json["engineError"] = engine_error ? OrderedJson(*engine_error) : OrderedJson(nullptr);
    json["model"] = model.to_json();
    return json;
}

RecorderStatus meetings_status(MeetingsState& state) {
    RecorderStatus status;
    // A failed lock, an empty slot and a meeting that is already over all leave the id empty. The
    // lock lasts only for this if statement, so the engine checks below run without it.
    if (auto slot = state.lock_active(); slot && **slot && !(**slot)->over()) status.active_id = (**slot)->id;

    auto& models = *state.models();
    PinnedSpeechModel snapshot(models.pin());
    status.engine_available = engine::engine_available(models.model_directory(), snapshot);
    status.engine_error = engine::engine_error(models.model_directory(), snapshot);
    status.model = models.status();
    return status;
}

} // namespace norvalesk::meetings
