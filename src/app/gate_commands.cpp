#include "app/gate_commands.hpp"

#include "gate/audio_probes.hpp"
#include "gate/stand_in_engine.hpp"
#include "gate/overlay.hpp"
#include "gate/shortcut.hpp"
#include "gate/transcription.hpp"
#include "meetings/engine_selection.hpp"
#include "meetings/meetings_state.hpp"
#include "meetings/scripted_engine.hpp"
#include "meetings/speech_model_source.hpp"
#include "shell/application.hpp"
#include "support/text.hpp"


namespace norvalesk::app::gate_commands {

namespace {

struct ProbeEngine {
    std::unique_ptr<gate::engine::LocalTranscriber> engine;
    bool substitute = true;
};

Result<ProbeEngine> probe_engine(shell::Application& app) {
    if (meetings::engine::dev_engine_enabled())
        return ProbeEngine{std::make_unique<meetings::scripted::ScriptedEngine>(), true};
    if (auto state = app.state().get<meetings::MeetingsState>(); state && state->models()) {
        meetings::PinnedSpeechModel models(state->models()->pin());
        const auto& folder = state->models()->model_directory();
        if (models.snapshot_ready(folder)) return ProbeEngine{NV_TRY(models.load(folder)), false};
    }
    return ProbeEngine{std::make_unique<gate::engine::StandInEngine>(), true};
}

} // namespace

OrderedJson probe_record(gate::Capability capability, const std::function<gate::ProbeResult()>& body) {
    return gate::record::run_and_finish(capability, body).to_json();
}

OrderedJson unrunnable(std::string_view command, std::string_view cause) {
    auto capability = gate::Capability::Microphone;
    for (auto each : gate::all_capabilities)
        if (gate::catalog_entry(each).command == command) capability = each;
    return probe_record(capability, [&]() -> gate::ProbeResult {
        return failure(concat("a sondagem falhou ao executar: ", cause));
    });
}

OrderedJson microphone_probe() {
    return probe_record(gate::Capability::Microphone, [] { return gate::microphone::run(); });
}

OrderedJson system_audio_probe() {
    return probe_record(gate::Capability::SystemAudio, [] { return gate::system_audio::run(); });
}

OrderedJson transcription_probe(shell::Application& app) {
    return probe_record(gate::Capability::Transcription, [&app]() -> gate::ProbeResult {
        auto chosen = NV_TRY(probe_engine(app));
        return gate::transcription::run(app, std::move(chosen.engine), chosen.substitute);
    });
}

OrderedJson overlay_probe(shell::Application& app) {
    return probe_record(gate::Capability::Overlay, [&app] { return gate::overlay::run(app); });
}

OrderedJson shortcut_probe(shell::Application& app) {
    return probe_record(gate::Capability::Shortcuts, [&app] { return gate::shortcut::run(app); });
}

} // namespace norvalesk::app::gate_commands
