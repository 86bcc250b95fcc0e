/*
 * Records what the machine is playing through a record stream on the default sink's monitor
 * source. build_stream connects, asks for the default sink and then for its monitor, creates the
 * stream corked, waits until it is ready and only then uncorks it. The session it returns pairs
 * the stream, which the caller stops, with the StreamSink that the stream's callbacks feed from
 * the loop thread.
 */
#include "gate/system_audio.hpp"

#include "gate/linux/pulse_queries.hpp"
#include "gate/linux/record_stream.hpp"
#include "support/text.hpp"

#include <array>
#include <cstddef>

namespace norvalesk::gate::system_audio {

namespace {

using pulse::Clock;

constexpr auto step_wait = std::chrono::seconds(20);
constexpr std::string_view content_timed_out = "tempo esgotado aguardando o PulseAudio (servidor de som ocupado?)";
constexpr std::string_view no_output = "nenhuma saída de som padrão disponível para captura de áudio";

std::string query_failure(const pulse::QueryError& error) {
    if (error.timed_out) return std::string(content_timed_out);
    return concat("o PulseAudio recusou a captura de áudio: ", error.text);
}

// What this machine plays is the monitor of the server's default sink.
class PulseSystemAudioStream final : public SystemAudioStream {
public:
    explicit PulseSystemAudioStream(std::unique_ptr<pulse::RecordStream> stream) : m_stream(std::move(stream)) {}

    std::optional<std::string> stop() override { return m_stream->stop(Clock::now() + step_wait); }

private:
    std::unique_ptr<pulse::RecordStream> m_stream;
};

// Describes the format that came with the fragment, not the one requested. Float32 on a
// little-endian machine gives the encoding "float32le" and 4 * 8 = 32 bits per channel.
BufferDescription describe(const pa_sample_spec& spec) {
    BufferDescription description;
    description.encoding = pa_sample_format_to_string(spec.format);
    description.is_float = spec.format == PA_SAMPLE_FLOAT32NE;
    description.bits_per_channel = static_cast<unsigned>(pa_sample_size_of_format(spec.format) * 8);
    description.sample_rate = spec.rate;
    description.channels = spec.channels;
    description.interleaved = true; // the server always delivers interleaved frames
    return description;
}

} // namespace

Result<SystemAudioSession> build_stream() {
    // Taken before the connection opens and shared by both queries: if opening uses 15 of the 20
    // seconds, the queries have 5 left between them.
    const auto content_deadline = Clock::now() + step_wait;
    auto connection = pulse::PulseConnection::open("production", step_wait);
    if (!connection) {
        if (connection.error().kind == pulse::ConnectFailure::TimedOut) return failure(std::string(content_timed_out));
        return failure(concat("PulseAudio indisponível (exige um servidor de som PulseAudio em execução): ",
                              connection.error().text));
    }

    auto defaults = pulse::query_defaults(**connection, content_deadline);
    if (!defaults) return failure(query_failure(defaults.error()));
    if (defaults->default_sink.empty()) return failure(std::string(no_output));
    auto monitor = pulse::query_monitor_of(**connection, defaults->default_sink, content_deadline);
    if (!monitor) return failure(query_failure(monitor.error()));
    if (!monitor->has_value()) return failure(std::string(no_output));

    // Owned by the callbacks and the session together, so a callback has a live sink whichever of
    // them goes first.
    auto sink = std::make_shared<StreamSink>();
    pulse::RecordCallbacks callbacks;
    callbacks.on_data = [sink](const pa_sample_spec& spec, const void* data, std::size_t bytes) {
        // A hole has a byte count but null data. It reaches the sink as one run of length 0, since
        // a span of, say, 3840 bytes over null would be read as real memory.
        const std::array runs{std::span(static_cast<const std::byte*>(data), data == nullptr ? 0 : bytes)};
        sink->receive(describe(spec), runs);
    };
    callbacks.on_read_failure = [sink](std::string text) {
        sink->note_read_error(concat("buffer de áudio indisponível (", text, ")"));
    };
    callbacks.on_ended = [sink](std::string text) { sink->note_stop_error(std::move(text)); };

    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = requested_rate;
    spec.channels = requested_channels;
    // The connection moves into the stream here, so later errors have to come from the stream
    // itself. The null channel map asks for PulseAudio's default layout.
    auto stream = pulse::RecordStream::create(std::move(*connection), "Áudio do sistema", spec, nullptr, **monitor,
                                              pulse::WhenSourceGoes::End, std::move(callbacks));
    if (!stream) return failure(concat("a saída de áudio não pôde ser registrada: ", stream.error()));

    // A fresh 20 seconds covers both steps. Uncorking comes second because PulseAudio refuses to
    // cork or uncork a stream that is not READY.
    const auto start_deadline = Clock::now() + step_wait;
    auto started = (*stream)->wait_ready(start_deadline);
    if (started) started = (*stream)->uncork(start_deadline);
    if (!started) {
        if (started.error().timed_out) return failure("tempo esgotado aguardando o PulseAudio iniciar");
        return failure(concat("o PulseAudio recusou o início: ", started.error().text));
    }
    return SystemAudioSession{std::make_unique<PulseSystemAudioStream>(std::move(*stream)), std::move(sink)};
}

} // namespace norvalesk::gate::system_audio
