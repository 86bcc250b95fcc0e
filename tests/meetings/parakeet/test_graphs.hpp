#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace norvalesk::meetings::parakeet::testing {

// The graphs written by make_models.py at build time: "small" and "bad-state".
inline std::filesystem::path graphs(const char* variant) {
    return std::filesystem::path(NORVALESK_PARAKEET_TEST_MODELS) / variant;
}

inline constexpr std::int32_t graph_blank = 1024;
inline constexpr std::size_t frame_samples = 1280; // one encoder frame of the test graphs

// Token ids of the test vocabulary.
enum Word : std::int32_t { De = 1, Ci = 2, Sao = 3, Do = 4, Juiz = 5, O = 6, Pra = 7, Zo = 8, Silence = graph_blank };

struct Frame {
    std::int32_t token;
    std::int32_t duration;
};

// Audio whose encoder frames make the test joint network predict these tokens and durations
// (the block's mean picks the token, its alternating part the duration).
inline std::vector<float> speak(const std::vector<Frame>& frames) {
    std::vector<float> out;
    out.reserve(frames.size() * frame_samples);
    for (const auto& frame : frames) {
        const float level = static_cast<float>(graph_blank - frame.token) / 1000.0F;
        const float wiggle = static_cast<float>(frame.duration) / 10.0F;
        for (std::size_t i = 0; i < frame_samples; ++i) out.push_back(level + (i % 2 == 0 ? wiggle : -wiggle));
    }
    return out;
}

inline std::vector<float> silence(std::size_t samples) { return std::vector<float>(samples, 0.0F); }

inline void append(std::vector<float>& out, const std::vector<float>& more) { out.insert(out.end(), more.begin(), more.end()); }

} // namespace norvalesk::meetings::parakeet::testing
