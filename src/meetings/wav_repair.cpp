/*
 * Makes an interrupted recording readable by deriving its header lengths from the file's size. The
 * file is first examined through a read-only descriptor, and a separate one for writing is opened
 * only once there is something to correct, so files that are left alone are never opened for
 * writing. Files under 44 bytes take their own path, where a header that was cut off can be
 * completed. Conditions of the file itself come back as outcomes; failed system calls mostly come
 * back as errors.
 */
#include "meetings/wav_repair.hpp"

#include "meetings/wav_file.hpp"
#include "support/fd.hpp"
#include "support/text.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace norvalesk::meetings::wav {

namespace {

constexpr std::uint64_t minimum_length = 44;

std::string system_error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

using support::UniqueFd;

// Reads exactly `size` bytes at `offset`; false at the end of the file.
Result<bool> read_at(int descriptor, std::uint8_t* out, std::size_t size, off_t offset) {
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped. A size
    // of 0 succeeds without reading, which the empty file relies on.
    while (size > 0) {
        ssize_t got = ::pread(descriptor, out, size, offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failure(concat("falha ao ler o áudio: ", system_error_text(errno)));
        }
        if (got == 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

Status write_at(int descriptor, const std::uint8_t* bytes, std::size_t size, off_t offset) {
    if (auto written = support::write_all_at(descriptor, bytes, size, offset); !written)
        return failure(concat("falha ao corrigir o áudio: ", system_error_text(written.error())));
    return {};
}

// For example, 8184 is 0x1FF8 and becomes F8 1F 00 00.
std::array<std::uint8_t, 4> little_endian(std::uint64_t value) {
    auto low = static_cast<std::uint32_t>(value); // the header keeps the low 32 bits
    return {static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(low >> 8), static_cast<std::uint8_t>(low >> 16),
            static_cast<std::uint8_t>(low >> 24)};
}

std::uint32_t get_u32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

// Reads errno, so it must be called straight after the call that failed.
std::unexpected<std::string> open_failed() { return failure(concat("falha ao ler o áudio: ", system_error_text(errno))); }

// A file shorter than a header: if what is there is the start of our empty header, write the
// rest so the file plays as an empty recording; anything else is left as it is.
Result<WavRepair> repair_too_short(const std::filesystem::path& path, int descriptor, std::uint64_t length) {
    // This is the finished header of an empty recording: RIFF length 60, data length 0. It is what
    // gets written, while the comparison below uses the form with both lengths 0.
    const auto empty = header_bytes(header_size - 8, 0);
    std::array<std::uint8_t, minimum_length> present{};
    if (!NV_TRY(read_at(descriptor, present.data(), length, 0))) return WavRepair{RepairOutcome::TooShort, 0};
    // The lengths of an interrupted file are still 0 in what reached the disk.
    auto zero_lengths = header_bytes(0, 0);
    // Only the bytes present are compared. An empty file matches trivially and receives the whole
    // 68-byte header.
    if (std::memcmp(present.data(), zero_lengths.data(), length) != 0) return WavRepair{RepairOutcome::TooShort, 0};

    UniqueFd writer(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!writer.valid()) return failure(concat("falha ao corrigir o áudio: ", system_error_text(errno)));
    NV_TRY_STATUS(write_at(writer.get(), empty.data(), empty.size(), 0));
    return WavRepair{RepairOutcome::TooShort, 0};
}

} // namespace

// The texts are literals, so the view stays valid; Repaired has nothing to explain and gives an
// empty one.
std::string_view describe(RepairOutcome outcome) {
    switch (outcome) {
    case RepairOutcome::NotWav: return "o arquivo de áudio não é um WAV reconhecível";
    case RepairOutcome::UnexpectedLayout: return "cabeçalho WAV fora do layout esperado; nada foi corrigido";
    case RepairOutcome::TooShort: return "o arquivo de áudio terminou antes do cabeçalho; nada foi gravado";
    case RepairOutcome::Missing: return "o arquivo de áudio não foi encontrado";
    case RepairOutcome::Repaired: break;
    }
    return "";
}

Result<WavRepair> repair_interrupted(const std::filesystem::path& path) {
    std::error_code error;
    auto before = std::filesystem::status(path, error);
    // A status that cannot be read counts as Missing rather than as an error, so a recording
    // without its file does not fail the caller.
    if (error || !std::filesystem::exists(before)) return WavRepair{RepairOutcome::Missing, 0};

    UniqueFd reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!reader.valid()) return open_failed();
    struct stat info {};
    if (::fstat(reader.get(), &info) != 0) return open_failed();
    auto length = static_cast<std::uint64_t>(info.st_size);

    if (length < minimum_length) return repair_too_short(path, reader.get(), length);

    std::array<std::uint8_t, 12> riff{};
    if (!NV_TRY(read_at(reader.get(), riff.data(), riff.size(), 0))) return WavRepair{RepairOutcome::NotWav, 0};
    if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return WavRepair{RepairOutcome::NotWav, 0};

    std::uint64_t position = 12;
    std::optional<std::uint64_t> data_header;
    // The walk needs a whole 8-byte chunk header inside the file. The 64-bit position cannot wrap
    // on a large declared size; it just passes the end and stops the loop.
    while (position + 8 <= length) {
        std::array<std::uint8_t, 8> chunk{};
        if (!NV_TRY(read_at(reader.get(), chunk.data(), chunk.size(), static_cast<off_t>(position)))) break;
        // The data chunk's own size is not consulted, since it is still 0 in an interrupted
        // recording; the audio is taken to run to the end of the file.
        if (std::memcmp(chunk.data(), "data", 4) == 0) {
            data_header = position;
            break;
        }
        std::uint32_t size = get_u32(chunk.data() + 4);
        position += 8 + std::uint64_t{size} + (size & 1u);
    }
    if (!data_header) return WavRepair{RepairOutcome::UnexpectedLayout, 0};

    UniqueFd writer(::open(path.c_str(), O_WRONLY | O_CLOEXEC)); // no truncation: the audio stays
    if (!writer.valid()) return failure(concat("falha ao corrigir o áudio: ", system_error_text(errno)));
    // With 8192 bytes on disk and the data header at 60, the RIFF length is 8184 and the data
    // length 8192 - 68 = 8124.
    auto riff_length = little_endian(length - 8);
    auto data_length = little_endian(length - (*data_header + 8));
    NV_TRY_STATUS(write_at(writer.get(), riff_length.data(), riff_length.size(), 4));
    NV_TRY_STATUS(write_at(writer.get(), data_length.data(), data_length.size(), static_cast<off_t>(*data_header + 4)));

    std::int64_t duration_ms = 0;
    // If this second size query fails, the repair still stands and the duration stays 0.
    if (::fstat(writer.get(), &info) == 0) {
        auto now = static_cast<std::int64_t>(info.st_size) - static_cast<std::int64_t>(*data_header + 8);
        // Integer division rounds down: 8124 bytes at 384000 per second give 21 ms. The rate is
        // the recorder's constant, as the format chunk is not read here.
        if (now > 0) duration_ms = now * 1000 / bytes_per_second;
    }
    return WavRepair{RepairOutcome::Repaired, duration_ms};
}

} // namespace norvalesk::meetings::wav
