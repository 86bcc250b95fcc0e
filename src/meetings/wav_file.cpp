/*
 * Writes float recordings through a buffer and reads them back whole. The writer starts with a
 * header whose lengths are 0, appends samples behind it, and fills in the real lengths at the
 * close, when the total is known. The descriptor doubles as the open flag: -1 marks a writer that
 * was closed or moved from, which refuses further blocks and has nothing left to release. Numbers
 * are put together byte by byte in little-endian order, so the host's byte order does not matter.
 */
#include "meetings/wav_file.hpp"

#include "support/audio/wav_header.hpp"
#include "support/fd.hpp"
#include "support/text.hpp"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace norvalesk::meetings::wav {

namespace {

constexpr std::uint16_t extensible_format = 0xFFFE;
constexpr std::uint16_t float_format = 3;
using support::audio::ieee_float_sub_format;

std::string system_error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// Lowest byte first: 384060 in 4 bytes becomes 3C DC 05 00. The caller keeps at + bytes within the
// array.
template<std::size_t N>
void put(std::array<std::uint8_t, N>& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get_u32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

// The operands are promoted to int before the shift, hence the cast back to 16 bits.
std::uint16_t get_u16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

Status write_all(int descriptor, const std::uint8_t* bytes, std::size_t size) {
    if (auto written = support::write_all(descriptor, bytes, size); !written)
        return failure(system_error_text(written.error()));
    return {};
}

Status write_at(int descriptor, std::span<const std::uint8_t> bytes, off_t offset) {
    if (auto written = support::write_all_at(descriptor, bytes.data(), bytes.size(), offset); !written)
        return failure(system_error_text(written.error()));
    return {};
}

} // namespace

std::array<std::uint8_t, header_size> header_bytes(std::uint32_t riff_length, std::uint32_t data_length) {
    return support::audio::float_wav_header(channel_count, sample_rate, riff_length, data_length);
}

// --- writer -------------------------------------------------------------------------

WavWriter::WavWriter(int descriptor) : m_descriptor(descriptor) {
    // The header only enters the buffer here, so the file stays empty on disk until the first
    // flush or the close.
    m_buffer.reserve(buffer_size);
    auto header = header_bytes(0, 0);
    m_buffer.insert(m_buffer.end(), header.begin(), header.end());
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this writer.
WavWriter::WavWriter(WavWriter&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_buffer(std::move(other.m_buffer)),
      m_data_bytes(other.m_data_bytes) {}

WavWriter::~WavWriter() {
    if (m_descriptor >= 0) (void)close();
}

Result<WavWriter> WavWriter::create(const std::filesystem::path& path) {
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) return failure(system_error_text(errno));
    return WavWriter(descriptor);
}

// The buffer is emptied even when the write fails, so a later flush does not send the same bytes
// again.
Status WavWriter::flush() {
    auto status = write_all(m_descriptor, m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return status;
}

Status WavWriter::write_block(std::span<const float> samples) {
    if (m_descriptor < 0) return failure(std::string("o arquivo de áudio já foi fechado"));
    // m_data_bytes never exceeds the limit, so the subtraction cannot wrap. The check covers the
    // whole block before a byte is buffered: a refused block leaves the recording unchanged.
    if (samples.size() * 4 > max_data_bytes - m_data_bytes)
        return failure(std::string("o arquivo de áudio chegaria ao limite de 4 GiB do formato WAV"));
    for (float sample : samples) {
        auto bits = std::bit_cast<std::uint32_t>(sample);
        for (int i = 0; i < 4; ++i) m_buffer.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        m_data_bytes += 4;
        // Equality is enough because the 68-byte header and the samples are multiples of 4, as is
        // 8192. The first flush comes after 2031 samples, later ones after 2048, so a flush may
        // split a stereo frame.
        if (m_buffer.size() == buffer_size) NV_TRY_STATUS(flush());
    }
    return {};
}

Status WavWriter::close() {
    if (m_descriptor < 0) return failure(std::string("o arquivo de áudio já foi fechado"));
    // Giving up the descriptor first makes the close final even if a write below fails: a second
    // call is refused and the destructor does nothing.
    int descriptor = std::exchange(m_descriptor, -1);
    Status status = write_all(descriptor, m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    std::array<std::uint8_t, 4> riff{}, data{};
    // The RIFF length leaves out its own 8 leading bytes. One second of audio is 384000 data
    // bytes, giving 384060 here and 384000 in the data chunk.
    put(riff, 0, static_cast<std::uint32_t>(m_data_bytes + header_size - 8), 4);
    put(data, 0, static_cast<std::uint32_t>(m_data_bytes), 4);
    // The lengths go in only after the remaining samples were written; on a failure the first
    // error is the one kept.
    if (status) status = write_at(descriptor, riff, 4);
    if (status) status = write_at(descriptor, data, data_chunk_offset + 4);
    // The descriptor is closed whatever happened before, but its error counts only if nothing
    // failed earlier.
    if (::close(descriptor) != 0 && status) status = failure(system_error_text(errno));
    return status;
}

// --- reader -------------------------------------------------------------------------

Result<WavContents> read_float_wav(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return failure(concat("falha ao ler o áudio: ", system_error_text(errno)));
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return failure(std::string("falha ao ler o áudio"));

    const std::string not_wav = "o arquivo de áudio não é um WAV reconhecível";
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return failure(not_wav);

    WavContents contents;
    bool have_format = false;
    std::size_t position = 12;
    while (position + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + position;
        std::uint32_t size = get_u32(chunk + 4);
        std::size_t body = position + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && body + size <= bytes.size()) {
            const std::uint8_t* format = bytes.data() + body;
            contents.format_tag = get_u16(format);
            contents.channels = get_u16(format + 2);
            contents.sample_rate = get_u32(format + 4);
            contents.bits_per_sample = get_u16(format + 14);
            bool is_float = contents.format_tag == float_format;
            // The extensible tag does not name the sample type itself; the sub-format at byte 24
            // of the chunk does, and its 16 bytes need a chunk of at least 40.
            if (contents.format_tag == extensible_format && size >= 40)
                is_float = std::memcmp(format + 24, ieee_float_sub_format.data(), ieee_float_sub_format.size()) == 0;
            if (!is_float || contents.bits_per_sample != 32)
                return failure(std::string("o arquivo de áudio não está em float de 32 bits"));
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Samples cannot be interpreted before their format is known, so a data chunk ahead of
            // the format chunk is rejected.
            if (!have_format) return failure(not_wav);
            contents.data_offset = position;
            contents.declared_data_length = size;
            // The loop condition keeps body within the file, so the subtraction cannot wrap. One
            // to three bytes left over after the last whole sample are dropped.
            std::size_t available = std::min<std::size_t>(size, bytes.size() - body);
            contents.samples.resize(available / 4);
            for (std::size_t i = 0; i < contents.samples.size(); ++i)
                contents.samples[i] = std::bit_cast<float>(get_u32(bytes.data() + body + 4 * i));
            return contents;
        }
        // Chunks are padded to an even length that their size does not count: a size of 5 moves on
        // by 8 + 5 + 1 = 14 bytes.
        position = body + size + (size & 1u);
    }
    return failure(not_wav);
}

} // namespace norvalesk::meetings::wav
