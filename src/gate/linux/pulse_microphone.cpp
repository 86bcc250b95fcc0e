/*
 * Offers the sound server's default source as the microphone behind the general capture
 * interfaces. The host opens a connection, asks for the default source's name and then for its
 * facts; the device answers from those facts and builds the stream, which delivers audio through
 * the given callbacks. Device and stream creation share the same connection. Failures while
 * finding the device end in null, while later ones carry a text.
 */
#include "gate/linux/pulse_microphone.hpp"

#include "gate/linux/pulse_queries.hpp"
#include "gate/linux/record_stream.hpp"
#include "support/text.hpp"

#include <cstddef>

namespace norvalesk::gate::pulse {

namespace {

// Every wait on the server is bounded, though the microphone has no time-out of its own.
constexpr auto server_wait = std::chrono::seconds(20);

class PulseInputStream final : public capture::InputStream {
public:
    explicit PulseInputStream(std::unique_ptr<RecordStream> stream) : m_stream(std::move(stream)) {}

    Status start() override {
        // One deadline covers both steps, so time spent getting ready is taken from the time left
        // for uncorking.
        const auto deadline = Clock::now() + server_wait;
        if (auto ready = m_stream->wait_ready(deadline); !ready) return failure(ready.error().text);
        if (auto flowing = m_stream->uncork(deadline); !flowing) return failure(flowing.error().text);
        return {};
    }

private:
    std::unique_ptr<RecordStream> m_stream;
};

// Answers from the facts read when the device was found, without asking the server again, so later
// changes to the source do not show here.
class PulseInputDevice final : public capture::InputDevice {
public:
    PulseInputDevice(std::shared_ptr<PulseConnection> connection, SourceFacts source)
        : m_connection(std::move(connection)), m_source(std::move(source)) {}

    Result<std::string> description() override {
        if (m_source.device.name.empty()) return failure("o servidor de som não descreveu a fonte");
        return describe_device(m_source.device);
    }

    Result<capture::InputConfig> default_input_config() override {
        // Companded sources such as A-law have no capture format and are refused here.
        const auto format = sample_format_of(m_source.spec.format);
        if (!format) {
            return failure(concat("o formato ", pa_sample_format_to_string(m_source.spec.format),
                                  " da fonte não tem conversão"));
        }
        return capture::InputConfig{*format, m_source.spec.rate, m_source.spec.channels};
    }

    Result<std::unique_ptr<capture::InputStream>> build_input_stream(const capture::InputConfig& config,
                                                                     capture::DataCallback on_data,
                                                                     capture::ErrorCallback on_error) override {
        pa_sample_spec spec;
        spec.format = native_format_of(config.format);
        spec.rate = config.sample_rate;
        // Narrowing to 8 bits can turn a wrong count into a plausible one: 258 becomes 2. The test
        // below therefore also checks the unnarrowed `config.channels`.
        spec.channels = static_cast<std::uint8_t>(config.channels);
        if (spec.format == PA_SAMPLE_INVALID || config.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec)) {
            return failure(concat("o servidor de som não entrega amostras ",
                                  capture::sample_format_text(config.format)));
        }
        // The source's own channel map when it matches, so the server does not remix.
        const pa_channel_map* channels = m_source.channels.channels == spec.channels ? &m_source.channels : nullptr;

        RecordCallbacks callbacks;
        callbacks.on_data = [on_data = std::move(on_data)](const pa_sample_spec&, const void* data,
                                                            std::size_t bytes) {
            if (data == nullptr) return; // a hole: nothing was delivered
            on_data(std::span(static_cast<const std::byte*>(data), bytes));
        };
        // Copied into both callbacks, so a failed read and the end of the stream reach the same
        // handler.
        callbacks.on_read_failure = on_error;
        callbacks.on_ended = on_error;
        auto stream = NV_TRY(RecordStream::create(m_connection, "Microfone", spec, channels, m_source.name,
                                                  WhenSourceGoes::Follow, std::move(callbacks)));
        return std::make_unique<PulseInputStream>(std::move(stream));
    }

private:
    std::shared_ptr<PulseConnection> m_connection;
    SourceFacts m_source;
};

} // namespace

// The deadline is set before connecting, so the whole search shares about 20 seconds: if
// connecting takes 5, the two queries have 15 left between them.
std::unique_ptr<capture::InputDevice> PulseAudioHost::default_input_device() {
    const auto deadline = Clock::now() + server_wait;
    auto connection = PulseConnection::open("phone", server_wait);
    if (!connection) return nullptr;
    auto defaults = query_defaults(**connection, deadline);
    if (!defaults || defaults->default_source.empty()) return nullptr;
    auto source = query_source(**connection, defaults->default_source, deadline);
    // Two separate outcomes: the query itself failed, or it succeeded but brought back no source.
    if (!source || !source->has_value()) return nullptr;
    // The device takes its own share of the connection, which therefore outlives this function.
    return std::make_unique<PulseInputDevice>(std::move(*connection), std::move(**source));
}

std::string_view PulseAudioHost::platform_hint() const { return " (PulseAudio)"; }

} // namespace norvalesk::gate::pulse

namespace norvalesk::gate::capture {

// The host lives only for this call; the device it makes holds the connection itself and keeps no
// pointer back to the host.
Result<CaptureSession> open_microphone(CaptureSink sink) {
    pulse::PulseAudioHost host;
    return open_microphone(host, std::move(sink));
}

} // namespace norvalesk::gate::capture
