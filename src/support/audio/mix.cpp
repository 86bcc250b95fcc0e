/*
 * Converts float samples between channel layouts and sample rates. No state is kept between calls,
 * so a stream fed in pieces has each piece converted on its own.
 */
#include "support/audio/mix.hpp"

#include <algorithm>
#include <cmath>

namespace norvalesk::support::audio {

std::vector<float> downmix_interleaved(std::span<const float> samples, std::uint16_t channels) {
    const std::size_t c = channels == 0 ? 1 : channels;
    if (c == 1) return {samples.begin(), samples.end()};
    // Integer division drops an incomplete last frame: 7 samples in 2 channels give 3 frames.
    const std::size_t frames = samples.size() / c;
    const auto divisor = static_cast<float>(c);
    std::vector<float> mono(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0.0F;
        for (std::size_t k = 0; k < c; ++k) sum += samples[f * c + k];
        mono[f] = sum / divisor;
    }
    return mono;
}

std::vector<float> resample_linear(std::span<const float> samples, std::uint32_t from_rate, std::uint32_t to_rate) {
    if (samples.empty()) return {};
    if (from_rate == to_rate || from_rate == 0 || to_rate == 0) return {samples.begin(), samples.end()};
    // Input samples per output sample: 48000 to 16000 gives 3, so output i is read at input
    // position 3 × i.
    const double ratio = static_cast<double>(from_rate) / static_cast<double>(to_rate);
    const double length = static_cast<double>(samples.size());
    const auto out_len = static_cast<std::size_t>(std::max(std::floor(length / ratio), 1.0));
    const std::size_t last = samples.size() - 1;
    std::vector<float> out(out_len);
    for (std::size_t i = 0; i < out_len; ++i) {
        const double pos = static_cast<double>(i) * ratio;
        const auto idx = static_cast<std::size_t>(std::floor(pos));
        // Holds the last sample where upsampling runs past it: 3 samples taken from 8000 to 16000
        // end at position 2.5, where both neighbours are sample 2.
        const std::size_t next = std::min(idx + 1, last);
        const auto frac = static_cast<float>(pos - static_cast<double>(idx));
        out[i] = (1.0F - frac) * samples[idx] + frac * samples[next];
    }
    return out;
}

void append_stereo(std::vector<float>& out, std::span<const float> mono) {
    out.reserve(out.size() + 2 * mono.size());
    for (const float sample : mono) {
        out.push_back(sample);
        out.push_back(0.0F);
    }
}

std::vector<float> interleave_stereo(std::span<const float> left, std::span<const float> right) {
    const std::size_t frames = std::max(left.size(), right.size());
    // The zeros are the padding: 3 samples on the left and 1 on the right give L0 R0 L1 0 L2 0.
    std::vector<float> out(2 * frames, 0.0F);
    for (std::size_t i = 0; i < left.size(); ++i) out[2 * i] = left[i];
    for (std::size_t i = 0; i < right.size(); ++i) out[2 * i + 1] = right[i];
    return out;
}

} // namespace norvalesk::support::audio
