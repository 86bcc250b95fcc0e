/*
 * Compresses a 32-bit BGRX picture to an in-memory JPEG, resizing it first when the requested size
 * differs from its own. The encoder rejects unusable input, then points one view at either the
 * caller's pixels or a temporary resized copy, so a single compression call serves both cases. The
 * finished bytes are copied into a string before the library's buffer and handle are released.
 */
#include "gate/computer/linux/jpeg_encoder.hpp"

#include <turbojpeg.h>

#include <algorithm>
#include <vector>

namespace norvalesk::gate::computer::x11 {

namespace {

// Each target pixel is the mean of the source pixels its box covers (boxes at least one pixel).
std::vector<std::uint8_t> downscale(const BgrxView& image, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
    // One more edge than columns, so column x covers the source from its own edge up to the next
    // one. Shrinking 5 pixels to 2 gives edges 0, 2 and 5, hence boxes 2 and 3 wide with no gap or
    // overlap.
    std::vector<std::uint32_t> column_start(width + 1);
    for (std::uint32_t x = 0; x <= width; ++x)
        column_start[x] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * image.width / width);
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto top = static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * image.height / height);
        auto bottom = static_cast<std::uint32_t>(static_cast<std::uint64_t>(y + 1) * image.height / height);
        // When enlarging, both edges can round to the same row: 2 rows to 3 gives 0 and 0 for the
        // first. One row is then taken anyway, which keeps the divisor below from being zero.
        bottom = std::max(bottom, top + 1);
        std::uint8_t* row_out = out.data() + static_cast<std::size_t>(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t left = column_start[x];
            const std::uint32_t right = std::max(column_start[x + 1], left + 1);
            std::uint32_t sum[3] = {0, 0, 0};
            for (std::uint32_t sy = top; sy < bottom; ++sy) {
                const std::uint8_t* p = image.pixels + static_cast<std::size_t>(sy) * image.stride + left * 4;
                for (std::uint32_t sx = left; sx < right; ++sx, p += 4) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            const std::uint32_t count = (bottom - top) * (right - left);
            // Adding half the count rounds to nearest instead of down: a sum of 7 over 2 pixels
            // gives 4, not 3.
            for (int c = 0; c < 3; ++c) row_out[x * 4 + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
            row_out[x * 4 + 3] = 0xff;
        }
    }
    return out;
}

} // namespace

std::optional<std::string> encode_jpeg(const BgrxView& image, std::uint32_t target_width, std::uint32_t target_height) {
    if (!image.pixels || image.width == 0 || image.height == 0 || target_width == 0 || target_height == 0)
        return std::nullopt;
    BgrxView source = image;
    // Declared outside the branch because the view points into it until compression is done.
    std::vector<std::uint8_t> scaled;
    if (target_width != image.width || target_height != image.height) {
        scaled = downscale(image, target_width, target_height);
        source = BgrxView{scaled.data(), target_width, target_height, target_width * 4};
    }

    tjhandle handle = tjInitCompress();
    if (!handle) return std::nullopt;
    // A null buffer lets TurboJPEG allocate the output itself, so it has to go back through
    // tjFree.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int status = tjCompress2(handle, source.pixels, static_cast<int>(source.width), static_cast<int>(source.stride),
                                   static_cast<int>(source.height), TJPF_BGRX, &buffer, &size, TJSAMP_420, jpeg_quality,
                                   0);
    std::optional<std::string> jpeg;
    if (status == 0 && buffer) jpeg.emplace(reinterpret_cast<const char*>(buffer), size);
    if (buffer) tjFree(buffer);
    tjDestroy(handle);
    return jpeg;
}

} // namespace norvalesk::gate::computer::x11
