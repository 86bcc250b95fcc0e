#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace norvalesk::support::audio {

// One value per complete frame: the mean of its channels (0 channels counts as 1).
[[nodiscard]] std::vector<float> downmix_interleaved(std::span<const float> samples, std::uint16_t channels);

// Linear interpolation from one rate to another. Each call stands alone: it starts at its own
// first sample and yields floor(length × to / from) samples, at least one.
[[nodiscard]] std::vector<float> resample_linear(std::span<const float> samples, std::uint32_t from_rate,
                                                 std::uint32_t to_rate);

// Appends each mono sample as a stereo frame with a silent right channel.
void append_stereo(std::vector<float>& out, std::span<const float> mono);

// Stereo frames (left[i], right[i]) over the longer side, the shorter one padded with 0.0.
[[nodiscard]] std::vector<float> interleave_stereo(std::span<const float> left, std::span<const float> right);

} // namespace norvalesk::support::audio
