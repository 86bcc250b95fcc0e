/*
 * Turns one capture into a line of evidence and, when there are samples, a WAV file with an entry
 * in the manifest. finalize_capture measures and describes the audio first, then hands it to
 * keep_audio, which checks the format, claims a free file name, writes the samples and appends the
 * manifest line. The manifest comes last, so a recording whose writing failed is not listed there.
 * Failures travel back as text and are joined to the evidence gathered so far.
 */
#include "gate/finalize.hpp"

#include "gate/clock.hpp"
#include "gate/store.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace norvalesk::gate::capture {

namespace {

constexpr std::uint32_t header_bytes = support::audio::float_wav_header_size;
using support::audio::silence_db;

// Stores the value low byte first, as WAV needs, on any machine: 0x01020304 becomes 04 03 02 01.
// The vector must already have four bytes from `at` on.
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Closes the file on the early returns of write_samples; the successful path releases it and
// closes it by hand to see the result.
struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};

// Opens the first free name: "{stamp}-{capability}.wav", then "-2", "-3"… within the same
// second, so two recordings never overwrite one another.
Result<std::pair<std::string, int>> create_unique_wav(const std::filesystem::path& folder, Capability capability) {
    // Taken once, so the numbered attempts all share one stamp even if the second changes during
    // the loop.
    const auto stamp = clock::now_file_stamp();
    const auto capability_text = capability_name(capability);
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        auto name = attempt == 1 ? concat(stamp, "-", capability_text, ".wav")
                                 : concat(stamp, "-", capability_text, "-", std::to_string(attempt), ".wav");
        // O_EXCL makes the test for an existing file and its creation one step, so two processes
        // cannot both claim a name. O_CLOEXEC keeps the descriptor out of programs started later.
        const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return std::pair{std::move(name), fd};
        // Only a taken name is worth another number; an error such as a missing folder or a full
        // disk would come back for the next name too.
        if (errno != EEXIST) return failure(wav_error_text(std::strerror(errno)));
    }
    return failure(wav_error_text("nomes de arquivo esgotados"));
}

// Takes over `fd` and closes it on every path. The header goes out with a zero data length, then
// the samples, and the two length fields are filled in at the end. The caller must have refused
// zero channels and oversized audio.
Status write_samples(int fd, std::uint16_t channels, std::uint32_t sample_rate, std::span<const float> samples) {
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "wb"));
    if (!file) {
        ::close(fd);
        return failure(wav_error_text(std::strerror(errno)));
    }
    // Reads errno when called; the text is built before the file's destructor runs, so closing the
    // file cannot change the reported error.
    auto fail = [] { return failure(wav_error_text(std::strerror(errno))); };
    const auto header = wav_header(channels, sample_rate, 0);
    if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size()) return fail();
    for (const float sample : samples) {
        // The float's bits are split by shifts, so the file is little-endian whatever the machine:
        // 1.0 is 0x3F800000 and is written as 00 00 80 3F.
        const auto bits = std::bit_cast<std::uint32_t>(sample);
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                       static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
        if (std::fwrite(bytes, 1, 4, file.get()) != 4) return fail();
    }
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 4);
    std::vector<std::uint8_t> length(4);
    // The RIFF length leaves out the first 8 bytes of the file: 48000 samples make 192000 data
    // bytes, and 192000 + 68 - 8 gives 192060.
    put32(length, 0, data_bytes + header_bytes - 8);
    if (std::fseek(file.get(), 4, SEEK_SET) != 0 || std::fwrite(length.data(), 1, 4, file.get()) != 4) return fail();
    put32(length, 0, data_bytes);
    if (std::fseek(file.get(), support::audio::float_wav_data_length_at, SEEK_SET) != 0 || std::fwrite(length.data(), 1, 4, file.get()) != 4) return fail();
    if (std::fflush(file.get()) != 0) return fail();
    // release() gives up ownership first, or the deleter would close the file a second time. The
    // result is checked because closing can still report a failed write.
    if (std::fclose(file.release()) != 0) return fail();
    // A remainder means the last frame lacks a channel, as with 5 samples in stereo; the failure
    // keeps the recording out of the manifest.
    if (samples.size() % channels != 0)
        return failure(wav_error_text("o número de amostras não forma quadros inteiros"));
    return {};
}

Result<SavedAudio> keep_audio(Capability capability, const CapturedAudio& captured, std::uint64_t duration) {
    const auto folder = NV_TRY(store::gate_audio_dir());
    NV_TRY_STATUS(create_store_folder(folder));
    if (captured.channels == 0 || captured.sample_rate == 0)
        return failure(wav_error_text("formato sem canais ou sem taxa de amostragem"));
    // Leaves room for the header, so neither length field can wrap: the limit is 1073741806
    // samples, which gives a RIFF length of 4294967284.
    if (captured.samples.size() > (std::numeric_limits<std::uint32_t>::max() - header_bytes) / 4)
        return failure(wav_error_text("áudio longo demais para um WAV"));
    // Header fields are worked out in 64 bits and refused when they do not fit their 32.
    if (std::uint64_t{captured.sample_rate} * captured.channels * 4 > std::numeric_limits<std::uint32_t>::max())
        return failure(wav_error_text("taxa de bytes grande demais para o cabeçalho WAV"));
    auto [name, fd] = NV_TRY(create_unique_wav(folder, capability));
    NV_TRY_STATUS(write_samples(fd, captured.channels, captured.sample_rate, captured.samples));

    OrderedJson entry;
    entry["platform"] = platform_name(this_platform);
    entry["capability"] = capability_name(capability);
    entry["file"] = support::path_text(name);
    entry["durationMs"] = duration;
    entry["sampleRate"] = captured.sample_rate;
    entry["channels"] = captured.channels;
    entry["sampleFormat"] = "f32";
    entry["recordedAt"] = clock::now_iso8601_utc();
    const auto line = NV_TRY(serialise(entry));
    NV_TRY_STATUS(create_store_folder(folder));
    NV_TRY_STATUS(append_line(folder / "manifest.jsonl", line));
    // Built before the return, which moves `name` away.
    auto path = folder / name;
    return SavedAudio{std::move(name), std::move(path), duration};
}

} // namespace

// Zero channels or a zero rate count as one, because finalize_capture calls this before keep_audio
// refuses such formats. An incomplete last frame is dropped.
std::uint64_t duration_ms(std::size_t samples, std::uint16_t channels, std::uint32_t sample_rate) {
    const std::uint64_t frames = samples / std::max<std::uint64_t>(channels, 1);
    // Multiplying first keeps the part below a second: 441 frames at 44100 Hz give 10 ms, where
    // dividing first would give 0.
    return frames * 1000 / std::max<std::uint64_t>(sample_rate, 1);
}

std::string one_decimal(float value) {
    // The longest finite float needs 39 digits, a sign, the dot and one decimal, so 64 characters
    // are enough. to_chars adds no terminator, hence the length taken from `written.ptr`.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, written.ptr);
}

std::array<std::uint8_t, support::audio::float_wav_header_size>
wav_header(std::uint16_t channels, std::uint32_t sample_rate, std::uint32_t data_bytes) {
    return support::audio::float_wav_header(channels, sample_rate, data_bytes + header_bytes - 8, data_bytes);
}

// The evidence is put together before anything can fail, so the failures below also carry the
// device, format and levels.
ProbeResult finalize_capture(Capability capability, std::string_view label, const CapturedAudio& captured) {
    const auto levels = measure_levels(captured.samples);
    const auto duration = duration_ms(captured.samples.size(), captured.channels, captured.sample_rate);
    auto evidence = concat(label, ": ", captured.device, " · ", std::to_string(captured.sample_rate), " Hz · ",
                           std::to_string(captured.channels), " canal(is) · formato entregue ", captured.sample_format,
                           " · ", std::to_string(duration), " ms · pico ", one_decimal(levels.peak_db), " dBFS · RMS ",
                           one_decimal(levels.rms_db), " dBFS");
    // Silence adds a note but is no failure: the recording is still kept.
    if (levels.peak_db <= silence_db) evidence += " · sem sinal (silêncio ou permissão negada pelo sistema)";
    if (captured.samples.empty()) return failure(concat(evidence, " · nenhuma amostra foi capturada"));

    auto saved = keep_audio(capability, captured, duration);
    if (!saved) return failure(concat(evidence, " · áudio não preservado: ", saved.error()));
    evidence += concat(" · áudio local em ", support::path_text(saved->wav_path));
    return ProbeSuccess{std::move(evidence), std::move(*saved)};
}

} // namespace norvalesk::gate::capture
