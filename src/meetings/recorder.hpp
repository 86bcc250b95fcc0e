#pragma once

#include "gate/capture.hpp"
#include "gate/system_audio.hpp"
#include "gate/transcriber.hpp"
#include "meetings/meetings_state.hpp"
#include "meetings/store.hpp"
#include "meetings/wav_file.hpp"
#include "shell/application.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::meetings::recorder {

inline constexpr std::uint64_t block_ms = 500;
inline constexpr std::uint32_t recording_rate = 48000;
inline constexpr std::size_t partial_threshold = 96000;
inline constexpr std::size_t utterance_cut_samples = 5'760'000;
inline constexpr std::string_view system_device_label = "captura de sistema";
inline constexpr std::string_view empty_recording_text = "nenhum áudio foi capturado; a gravação está vazia";

// What `meetings_start` hands the recorder.
struct StartParams {
    std::string id;
    std::string title;
    std::string started_at;
    std::filesystem::path audio_path;
};

// The running microphone: the capture session with its sink.
class MicrophoneInput {
public:
    virtual ~MicrophoneInput() = default;
    [[nodiscard]] virtual const gate::capture::CaptureInfo& info() const = 0;
    [[nodiscard]] virtual std::vector<float> take() = 0;
    [[nodiscard]] virtual std::optional<std::string> error() const = 0;
    // Closes the stream; what it delivered before stays to be taken.
    virtual void stop() = 0;
};

// The running system-audio capture.
class SystemAudioInput {
public:
    virtual ~SystemAudioInput() = default;
    [[nodiscard]] virtual std::vector<float> take() = 0;
    [[nodiscard]] virtual std::optional<gate::system_audio::DeliveredFormat> format() const = 0;
    [[nodiscard]] virtual std::optional<std::string> error() const = 0;
    // Ends the capture; its error text is of no interest to the recorder.
    virtual void stop() = 0;
};

// Everything the recorder takes from the machine, so it can run against scripted devices.
class RecorderDevices {
public:
    virtual ~RecorderDevices() = default;
    [[nodiscard]] virtual Result<std::unique_ptr<gate::engine::LocalTranscriber>> engine(
        const std::filesystem::path& model_dir) = 0;
    [[nodiscard]] virtual Status microphone_access() = 0;
    [[nodiscard]] virtual Result<std::unique_ptr<MicrophoneInput>> open_microphone() = 0;
    [[nodiscard]] virtual Result<std::unique_ptr<SystemAudioInput>> open_system_audio() = 0;
    // The pause before each block.
    virtual void wait_block() = 0;
};

// The sound server, the permission check, the engine selection and a 500 ms sleep.
[[nodiscard]] std::shared_ptr<RecorderDevices> system_devices(ModelPin pin);

// Emits "meetings://state"; the detail is null when absent.
void emit_state(shell::Application& app, std::string_view meeting_id, std::string_view state,
                const std::optional<std::string>& detail);

// One interleaved block to the file; "falha ao gravar o áudio: {}" on the first failure.
[[nodiscard]] Status write_block(wav::WavWriter& writer, std::span<const float> samples);

// The body of one recording, on its own thread: from the start to the stop sequence.
[[nodiscard]] Status record(shell::Application& app, MeetingStore& store, const StartParams& params,
                            gate::engine::LocalTranscriber& engine, const std::atomic<bool>& stop,
                            RecorderDevices& devices);

// The whole recorder thread: engine, recording, final status, state event, then one flag.
void run_recorder(shell::Application& app, const std::shared_ptr<MeetingStore>& store, const StartParams& params,
                  const std::filesystem::path& model_dir, const ActiveMeeting& flags, RecorderDevices& devices);

// Inserts the meeting row and starts its detached recorder thread.
[[nodiscard]] Result<ActiveMeeting> spawn(shell::Application& app, std::shared_ptr<MeetingStore> store,
                                          StartParams params, std::filesystem::path model_dir,
                                          std::shared_ptr<RecorderDevices> devices);

} // namespace norvalesk::meetings::recorder
