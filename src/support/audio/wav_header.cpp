/*
 * Fills a fixed-size array at fixed offsets, so the layout does not depend on struct padding or
 * the machine's byte order. Both lengths are written as the caller gives them.
 */
#include "support/audio/wav_header.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace norvalesk::support::audio {

namespace {

using Header = std::array<std::uint8_t, float_wav_header_size>;

// Lowest byte first, as RIFF requires: 0xFFFE in 2 bytes becomes FE FF.
void put(Header& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_text(Header& out, std::size_t at, std::string_view text) { std::memcpy(&out[at], text.data(), text.size()); }

} // namespace

Header float_wav_header(std::uint16_t channels, std::uint32_t sample_rate, std::uint32_t riff_length,
                        std::uint32_t data_length) {
    Header out{};
    put_text(out, 0, "RIFF");
    put(out, 4, riff_length, 4);
    put_text(out, 8, "WAVE");
    put_text(out, 12, "fmt ");
    // Length of the format chunk's body, offsets 20 to 59.
    put(out, 16, 40, 4);
    put(out, 20, 0xFFFE, 2); // extensible
    put(out, 22, channels, 2);
    put(out, 24, sample_rate, 4);
    put(out, 28, sample_rate * channels * 4U, 4);
    put(out, 32, channels * 4U, 2);
    put(out, 34, 32, 2);
    put(out, 36, 22, 2);
    put(out, 38, 32, 2);
    // Two channels give 0xFFFFFFFF >> 30, which is 3. Zero is handled apart because shifting a
    // 32-bit value by 32 is undefined.
    const unsigned mask_bits = std::min<unsigned>(channels, 18);
    put(out, 40, mask_bits == 0 ? 0 : (0xFFFFFFFFU >> (32 - mask_bits)), 4);
    std::memcpy(&out[44], ieee_float_sub_format.data(), ieee_float_sub_format.size());
    put_text(out, 60, "data");
    put(out, float_wav_data_length_at, data_length, 4);
    return out;
}

} // namespace norvalesk::support::audio
