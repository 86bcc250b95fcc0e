#pragma once

#include <span>

namespace norvalesk::support::audio {

// Level of a block without samples or of digital silence.
inline constexpr float silence_db = -180.0F;

// An amplitude in dBFS; silence_db at or below 1e-9 (and for NaN).
[[nodiscard]] float dbfs(float amplitude);

// RMS level of the samples in dBFS; silence_db for no samples, silence or a NaN among them.
[[nodiscard]] float level_dbfs(std::span<const float> samples);

// Peak level in dBFS; NaN samples do not raise it.
[[nodiscard]] float peak_dbfs(std::span<const float> samples);

struct Levels {
    float peak_db = silence_db;
    float rms_db = silence_db;
};

// Peak and RMS of all channels together. A NaN sample makes the RMS NaN, so a probe's evidence
// says so rather than passing it for silence.
[[nodiscard]] Levels measure_levels(std::span<const float> samples);

} // namespace norvalesk::support::audio
