// The probes on this machine's own devices: the default source, the default sink's monitor.
#include "gate/audio_probes.hpp"
#include "gate/permission.hpp"
#include "gate/transcription.hpp"
#include "shell/application.hpp"

namespace norvalesk::gate {

MicrophoneSource system_microphone() {
    return {[] { return permission::ensure_microphone_access(); },
            [](CaptureSink sink) { return capture::open_microphone(std::move(sink)); }};
}

ProbeResult microphone::run() { return run(system_microphone(), length); }

ProbeResult system_audio::run() { return run([] { return build_stream(); }, probe_length); }

ProbeResult transcription::run(shell::Application& app) {
    Setup setup;
    setup.microphone = system_microphone();
    setup.emit = [&app](const PartialResult& partial) { announce(app, partial); };
    return run(std::move(setup));
}

} // namespace norvalesk::gate
