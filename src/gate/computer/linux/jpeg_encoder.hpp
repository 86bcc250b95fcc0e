#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace norvalesk::gate::computer::x11 {

// A 32-bit BGRX picture as XGetImage returns it (ZPixmap, 32 bits per pixel).
struct BgrxView {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0; // bytes per row
};

inline constexpr int jpeg_quality = 80;

// Scales by area averaging when the target size differs, then encodes; nothing on any failure.
std::optional<std::string> encode_jpeg(const BgrxView& image, std::uint32_t target_width, std::uint32_t target_height);

} // namespace norvalesk::gate::computer::x11
