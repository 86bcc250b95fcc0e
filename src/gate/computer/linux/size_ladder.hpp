#pragma once

#include "gate/computer/failures.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvalesk::gate::computer::x11 {

struct EncodedFrame {
    std::string jpeg;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

inline constexpr std::size_t max_frame_bytes = 1'200'000;

// The sizes tried for an image, longest side from at most 1280 down to 320.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ladder_sizes(std::uint32_t width, std::uint32_t height);

using FrameEncoder = std::function<std::optional<std::string>(std::uint32_t width, std::uint32_t height)>;

// The first encoding along the ladder that fits max_frame_bytes, else "frame_too_large".
[[nodiscard]] Outcome<EncodedFrame> encode_within_budget(std::uint32_t width, std::uint32_t height, const FrameEncoder& encode);

} // namespace norvalesk::gate::computer::x11
