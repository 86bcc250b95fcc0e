#pragma once

#include "gate/capture.hpp"
#include "gate/record.hpp"
#include "gate/system_audio.hpp"

#include <chrono>
#include <functional>

namespace norvalesk::gate {

// Where a microphone probe gets its audio; the defaults are this machine's.
struct MicrophoneSource {
    std::function<Status()> access;
    std::function<Result<capture::CaptureSession>(CaptureSink)> open;
};
[[nodiscard]] MicrophoneSource system_microphone();

namespace microphone {

inline constexpr std::chrono::milliseconds length{3000};

// Three seconds of the default microphone, kept in the gate store.
[[nodiscard]] ProbeResult run();
[[nodiscard]] ProbeResult run(const MicrophoneSource& source, std::chrono::milliseconds duration);

} // namespace microphone

namespace system_audio {

inline constexpr std::chrono::milliseconds probe_length{3000};

// Three seconds of what this machine plays (the monitor of the default sink), kept in the store.
[[nodiscard]] ProbeResult run();
[[nodiscard]] ProbeResult run(const std::function<Result<SystemAudioSession>()>& build,
                              std::chrono::milliseconds duration);

} // namespace system_audio

} // namespace norvalesk::gate
