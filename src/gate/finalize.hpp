#pragma once

#include "gate/record.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::gate::capture {

struct CapturedAudio {
    std::string device;
    std::string sample_format;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::vector<float> samples;
};

struct Levels {
    float peak_db = -180.0F;
    float rms_db = -180.0F;
};

// Peak and RMS of all channels together, in dBFS; -180 for silence or no samples.
[[nodiscard]] Levels measure_levels(std::span<const float> samples);

// Whole milliseconds of interleaved audio.
[[nodiscard]] std::uint64_t duration_ms(std::size_t samples, std::uint16_t channels, std::uint32_t sample_rate);

// One decimal with a dot, whatever the process locale.
[[nodiscard]] std::string one_decimal(float value);

// The 68-byte header of a 32-bit float extensible WAV file with the given data length.
[[nodiscard]] std::vector<std::uint8_t> wav_header(std::uint16_t channels, std::uint32_t sample_rate,
                                                   std::uint32_t data_bytes);

// Writes a complete float WAV file that must not exist yet; refuses 0 channels, a rate of 0,
// or samples that are not whole frames (the file is then left complete all the same).
[[nodiscard]] Status write_wav(const std::filesystem::path& file, std::uint16_t channels, std::uint32_t sample_rate,
                               std::span<const float> samples);

// Measures the captured audio, keeps it as a WAV file in the gate store with a manifest line,
// and describes it; the probe's result.
[[nodiscard]] ProbeResult finalize_capture(Capability capability, std::string_view label,
                                           const CapturedAudio& captured);

} // namespace norvalesk::gate::capture
