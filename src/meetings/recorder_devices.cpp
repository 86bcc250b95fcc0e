/*
 * Connects the recorder's device interfaces to the microphone, system audio, permission and engine
 * calls of the platform layers. One SystemDevices object wraps each capture it opens in an input
 * object that the caller owns. The caller then polls take for samples and error for problems until
 * it calls stop. A failed open returns its error before any input object exists.
 */
#include "meetings/engine_selection.hpp"
#include "meetings/recorder.hpp"
#include "meetings/speech_model_source.hpp"
#include "gate/permission.hpp"

#include <chrono>
#include <thread>

namespace norvalesk::meetings::recorder {

namespace {

class PulseMicrophone final : public MicrophoneInput {
public:
    PulseMicrophone(gate::CaptureSink sink, gate::capture::CaptureSession session)
        : m_sink(std::move(sink)), m_session(std::move(session)) {}

    const gate::capture::CaptureInfo& info() const override { return m_info; }
    std::vector<float> take() override { return m_sink.take(); }
    std::optional<std::string> error() const override {
        return m_session ? m_session->error() : std::nullopt;
    }
    // The session's stop consumes it, so the optional is emptied afterwards: a second stop does
    // nothing and error then has nothing to report. The sink stays, so take can still be called.
    void stop() override {
        if (m_session) std::move(*m_session).stop();
        m_session.reset();
    }

private:
    gate::CaptureSink m_sink;
    std::optional<gate::capture::CaptureSession> m_session;
    // Copied during construction so that info keeps its answer after stop empties the session.
    // Members initialise in declaration order, so this one must stay below m_session.
    gate::capture::CaptureInfo m_info = m_session->info;
};

class PulseSystemAudio final : public SystemAudioInput {
public:
    explicit PulseSystemAudio(gate::system_audio::SystemAudioSession session) : m_session(std::move(session)) {}

    std::vector<float> take() override { return m_session.sink->take(); }
    std::optional<gate::system_audio::DeliveredFormat> format() const override { return m_session.sink->format(); }
    std::optional<std::string> error() const override { return m_session.error(); }
    // The session object is kept, unlike the microphone's, because take, format and error all read
    // through it.
    void stop() override {
        if (m_session.stream) (void)gate::system_audio::stop_capture(*m_session.stream);
    }

private:
    gate::system_audio::SystemAudioSession m_session;
};

class SystemDevices final : public RecorderDevices {
public:
    explicit SystemDevices(ModelPin pin) : m_models(std::move(pin)) {}

    Result<std::unique_ptr<gate::engine::LocalTranscriber>> engine(const std::filesystem::path& model_dir) override {
        return engine::resolve_engine(model_dir, m_models);
    }
    Status microphone_access() override { return gate::permission::ensure_microphone_access(); }
    Result<std::unique_ptr<MicrophoneInput>> open_microphone() override {
        // The capture opens on this sink, which then moves into the input object for take to read.
        gate::CaptureSink sink;
        auto session = NV_TRY(gate::capture::open_microphone(sink));
        return std::make_unique<PulseMicrophone>(std::move(sink), std::move(session));
    }
    Result<std::unique_ptr<SystemAudioInput>> open_system_audio() override {
        auto session = NV_TRY(gate::system_audio::build_stream());
        return std::make_unique<PulseSystemAudio>(std::move(session));
    }
    void wait_block() override { std::this_thread::sleep_for(std::chrono::milliseconds(block_ms)); }

private:
    PinnedSpeechModel m_models;
};

} // namespace

std::shared_ptr<RecorderDevices> system_devices(ModelPin pin) { return std::make_shared<SystemDevices>(std::move(pin)); }

} // namespace norvalesk::meetings::recorder
