#include "meetings/recorder_status.hpp"

#include "meetings/engine_selection.hpp"

namespace norvalesk::meetings {

namespace {

// Engine selection asks only whether the snapshot is complete; loading is the recorder's.
class SnapshotOnDisk : public engine::SpeechModelSource {
public:
    explicit SnapshotOnDisk(const ModelPin& pin) : m_pin(pin) {}

    bool snapshot_ready(const std::filesystem::path& model_dir) override {
        return models::inspect(model_dir, m_pin).state == ModelState::Ready;
    }
    Result<std::unique_ptr<gate::engine::LocalTranscriber>> load(const std::filesystem::path&) override {
        return failure(std::string("o status do gravador não carrega o modelo"));
    }

private:
    const ModelPin& m_pin;
};

} // namespace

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
    if (auto slot = state.lock_active(); slot && **slot && !(**slot)->over()) status.active_id = (**slot)->id;

    auto& models = *state.models();
    SnapshotOnDisk snapshot(models.pin());
    status.engine_available = engine::engine_available(models.model_directory(), snapshot);
    status.engine_error = engine::engine_error(models.model_directory(), snapshot);
    status.model = models.status();
    return status;
}

} // namespace norvalesk::meetings
