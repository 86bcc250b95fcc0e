/*
 * Records the microphone or the system audio for a set time and hands the samples to
 * capture::finalize_capture. Both probes open their capture through a callable they are given,
 * sleep while it fills a sink, stop it, and only then take the samples.
 */
#include "gate/audio_probes.hpp"

#include "gate/finalize.hpp"
#include "support/text.hpp"

#include <thread>

namespace norvalesk::gate {

namespace microphone {

ProbeResult run(const MicrophoneSource& source, std::chrono::milliseconds duration) {
    NV_TRY_STATUS(source.access());
    CaptureSink sink;
    auto session = NV_TRY(source.open(sink));
    // Copied now because stop() clears the session's info; the error below is likewise read before
    // stop() lets go of the slot that holds it.
    const capture::CaptureInfo info = session.info;
    std::this_thread::sleep_for(duration);
    const auto error = session.error();
    std::move(session).stop();
    if (error) return failure(concat("a captura falhou em execução: ", *error));
    // The sink passed to open shares its list with this one, so take() after the stop gets what
    // the stream appended.
    return capture::finalize_capture(
        Capability::Microphone, "microfone",
        capture::CapturedAudio{info.device, info.sample_format, info.sample_rate, info.channels, sink.take()});
}

} // namespace microphone

namespace system_audio {

ProbeResult run(const std::function<Result<SystemAudioSession>()>& build, std::chrono::milliseconds duration) {
    auto session = NV_TRY(build());
    std::this_thread::sleep_for(duration);
    auto stop_warning = stop_capture(*session.stream);
    const auto& sink = *session.sink;
    if (auto format_error = sink.format_error())
        return failure(concat("o áudio entregue não pôde ser lido no formato que chegou: ", *format_error));

    // Integer division: 3000 ms reads as "3", while 500 ms would read as "0".
    const auto seconds = std::to_string(duration.count() / 1000);
    const auto nothing_arrived = [&] {
        return failure(concat("o monitor do PulseAudio iniciou, mas nenhuma amostra chegou em ", seconds,
                              " s (janelas de áudio: ", std::to_string(sink.buffers()), ")"));
    };
    const auto format = sink.format();
    if (!format) return nothing_arrived();
    auto samples = session.sink->take();
    if (samples.empty()) return nothing_arrived();

    auto device = concat("áudio de sistema via monitor da saída padrão do PulseAudio (",
                         std::to_string(sink.buffers()), " janelas de áudio)");
    if (auto read_error = sink.read_error()) device += concat(" · leitura com falha em alguma janela: ", *read_error);
    // A warning from stop_capture wins; the sink's stop error is used only without one. Read
    // errors and stop warnings are added to the device text and do not fail the probe.
    if (!stop_warning) stop_warning = sink.stop_error();
    if (stop_warning) device += concat(" · parada com aviso: ", *stop_warning);
    // The stream is released before the audio is kept.
    session.stream.reset();

    return capture::finalize_capture(Capability::SystemAudio, "áudio de sistema",
                                     capture::CapturedAudio{std::move(device), format->text(), format->sample_rate,
                                                            format->channels, std::move(samples)});
}

} // namespace system_audio

} // namespace norvalesk::gate
