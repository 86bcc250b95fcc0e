#include "gate/computer/linux/size_ladder.hpp"

#include "gate/computer/tool_messages.hpp"

#include <algorithm>
#include <cmath>

namespace norvalesk::gate::computer::x11 {

namespace {
std::uint32_t scaled(std::uint32_t side, double scale) {
    double value = std::round(static_cast<double>(side) * scale); // halves away from zero
    value = std::clamp(value, 0.0, 4294967295.0);
    auto result = static_cast<std::uint32_t>(value);
    return result < 2 ? 1 : result;
}
} // namespace

std::vector<std::pair<std::uint32_t, std::uint32_t>> ladder_sizes(std::uint32_t width, std::uint32_t height) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    const std::uint32_t longest = std::max(width, height);
    if (longest == 0) return sizes;
    std::uint32_t side = std::min<std::uint32_t>(longest, 1280);
    for (;;) {
        const double scale = static_cast<double>(side) / static_cast<double>(longest);
        std::pair pair{scaled(width, scale), scaled(height, scale)};
        if (sizes.empty() || sizes.back() != pair) sizes.push_back(pair);
        if (side < 321) break;
        side = static_cast<std::uint32_t>(side * 0.75);
        if (side < 321) side = 320;
    }
    return sizes;
}

Outcome<EncodedFrame> encode_within_budget(std::uint32_t width, std::uint32_t height, const FrameEncoder& encode) {
    for (auto [w, h] : ladder_sizes(width, height)) {
        auto jpeg = encode(w, h);
        if (jpeg && jpeg->size() <= max_frame_bytes) return EncodedFrame{std::move(*jpeg), w, h};
    }
    return refuse(codes::frame_too_large, std::string(messages::frame_too_large));
}

} // namespace norvalesk::gate::computer::x11
