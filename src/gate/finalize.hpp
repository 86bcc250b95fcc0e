#pragma once

#include "gate/record.hpp"
#include "support/audio/levels.hpp"
#include "support/audio/wav_header.hpp"

#include <array>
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

// Peak and RMS of all channels together, in dBFS.
using support::audio::Levels;
using support::audio::measure_levels;

// Whole milliseconds of interleaved audio.
[[nodiscard]] std::uint64_t duration_ms(std::size_t samples, std::uint16_t channels, std::uint32_t sample_rate);

// One decimal with a dot, whatever the process locale.
[[nodiscard]] std::string one_decimal(float value);

// The 68-byte header of a 32-bit float extensible WAV file with the given data length.
[[nodiscard]] std::array<std::uint8_t, support::audio::float_wav_header_size>
wav_header(std::uint16_t channels, std::uint32_t sample_rate, std::uint32_t data_bytes);

// Measures the captured audio, keeps it as a WAV file in the gate store with a manifest line,
// and describes it; the probe's result.
[[nodiscard]] ProbeResult finalize_capture(Capability capability, std::string_view label,
                                           const CapturedAudio& captured);

} // namespace norvalesk::gate::capture
