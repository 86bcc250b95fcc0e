/*
 * Wraps each desktop probe so that its outcome becomes a JSON record. The probe functions only
 * pair a capability with the body that tests it; probe_record() does the running and recording for
 * them all, including for a probe that could not be started.
 */
#include "app/gate_commands.hpp"

#include "gate/audio_probes.hpp"
#include "gate/overlay.hpp"
#include "gate/shortcut.hpp"
#include "gate/transcription.hpp"
#include "shell/application.hpp"
#include "support/text.hpp"


namespace norvalesk::app::gate_commands {

OrderedJson probe_record(gate::Capability capability, const std::function<gate::ProbeResult()>& body) {
    return gate::record::run_and_finish(capability, body).to_json();
}

OrderedJson unrunnable(std::string_view command, std::string_view cause) {
    // Microphone is the fallback when no catalog entry carries the command's name.
    auto capability = gate::Capability::Microphone;
    for (auto each : gate::all_capabilities)
        if (gate::catalog_entry(each).command == command) capability = each;
    // The body does nothing but fail, so the refusal goes through the same recording path as a
    // real probe.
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
    return probe_record(gate::Capability::Transcription, [&app] { return gate::transcription::run(app); });
}

OrderedJson overlay_probe(shell::Application& app) {
    return probe_record(gate::Capability::Overlay, [&app] { return gate::overlay::run(app); });
}

OrderedJson shortcut_probe(shell::Application& app) {
    return probe_record(gate::Capability::Shortcuts, [&app] { return gate::shortcut::run(app); });
}

} // namespace norvalesk::app::gate_commands
