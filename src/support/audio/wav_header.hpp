#pragma once

#include <array>
#include <cstdint>

namespace norvalesk::support::audio {

inline constexpr std::size_t float_wav_header_size = 68;
// Where the data chunk's length stands in that header.
inline constexpr std::size_t float_wav_data_length_at = 64;
// The sub-format GUID of 32-bit IEEE float samples.
inline constexpr std::array<std::uint8_t, 16> ieee_float_sub_format = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The 68-byte header of a 32-bit float extensible WAV file (channel mask: the first `channels`
// speaker positions, at most 18). The caller checks that the byte rate fits 32 bits.
[[nodiscard]] std::array<std::uint8_t, float_wav_header_size>
float_wav_header(std::uint16_t channels, std::uint32_t sample_rate, std::uint32_t riff_length, std::uint32_t data_length);

} // namespace norvalesk::support::audio
