#pragma once

#include "support/audio/wav_header.hpp"
#include "support/result.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace norvalesk::meetings::wav {

// A meeting recording: 48 kHz, stereo (microphone left, system audio right), 32-bit float,
// behind a 68-byte extensible header whose data chunk header starts at byte 60.
inline constexpr std::uint32_t sample_rate = 48000;
inline constexpr std::uint16_t channel_count = 2;
inline constexpr std::uint32_t bytes_per_frame = 8;
inline constexpr std::uint32_t bytes_per_second = sample_rate * bytes_per_frame;
inline constexpr std::size_t header_size = support::audio::float_wav_header_size;
inline constexpr std::size_t data_chunk_offset = 60;
// Both header lengths are 32-bit: the RIFF length (data + 60) must still fit.
inline constexpr std::uint64_t max_data_bytes = (0xFFFF'FFFFull - (header_size - 8)) / bytes_per_frame * bytes_per_frame;

// The header with the two lengths as given (both 0 while a recording is open).
[[nodiscard]] std::array<std::uint8_t, header_size> header_bytes(std::uint32_t riff_length, std::uint32_t data_length);

// Writes one recording; samples pass through an 8192-byte buffer, so until the close the disk
// holds the file in pieces of that size. Released unclosed, it still writes the lengths and
// flushes, ignoring errors.
class WavWriter {
public:
    // Creates or truncates the file (0666 before the process mask).
    [[nodiscard]] static Result<WavWriter> create(const std::filesystem::path& path);

    WavWriter(WavWriter&& other) noexcept;
    WavWriter& operator=(WavWriter&&) = delete;
    WavWriter(const WavWriter&) = delete;
    ~WavWriter();

    // Interleaved samples. Refuses a block that would take the data past `max_data_bytes`.
    [[nodiscard]] Status write_block(std::span<const float> samples);
    // Writes both lengths into the header and flushes; the writer is done afterwards.
    [[nodiscard]] Status close();

    [[nodiscard]] std::uint64_t data_bytes() const { return m_data_bytes; }
    [[nodiscard]] std::uint64_t frames_written() const { return m_data_bytes / bytes_per_frame; }
    [[nodiscard]] std::uint64_t frames_remaining() const { return (max_data_bytes - m_data_bytes) / bytes_per_frame; }

private:
    static constexpr std::size_t buffer_size = 8192;

    explicit WavWriter(int descriptor);
    [[nodiscard]] Status flush();

    int m_descriptor;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_data_bytes = 0;
};

// What a WAV file holds, for float recordings.
struct WavContents {
    std::uint16_t format_tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits_per_sample = 0;
    std::size_t data_offset = 0; // of the data chunk's header
    std::uint32_t declared_data_length = 0;
    std::vector<float> samples; // interleaved
};

// Reads a 32-bit float WAV (plain or extensible) by walking its chunks. A data length larger
// than what the file holds (an interrupted recording) reads what is there.
[[nodiscard]] Result<WavContents> read_float_wav(const std::filesystem::path& path);

} // namespace norvalesk::meetings::wav
