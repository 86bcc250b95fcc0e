/*
 * Checks the repair of recordings whose writer was stopped before it could fill in the lengths.
 * The tests write a damaged file, call repair_interrupted, then compare outcome, duration and the
 * complete file content, so a stray change to any other byte shows. A file that cannot be repaired
 * still gives a successful result; the outcome says what was found. The last test runs the whole
 * path from writer to repair to reader.
 */
#include "meetings/wav_repair.hpp"

#include "meetings/wav_file.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace norvalesk::meetings::wav {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes le32(std::uint32_t v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

// What a killed recorder leaves: its header with both lengths still 0, then `audio` bytes.
Bytes interrupted_recording(std::size_t audio) {
    auto header = header_bytes(0, 0);
    Bytes file(header.begin(), header.end());
    // The pattern repeats only after 256 bytes, so shifted or overwritten audio does not compare
    // equal.
    for (std::size_t i = 0; i < audio; ++i) file.push_back(static_cast<unsigned char>(i * 7 + 1));
    return file;
}

// Works on its own copy of the file. The RIFF length sits at offset 4 and the data length 4 bytes
// into the data chunk's header, after its name. Values are cut to 32 bits, which is enough for the
// sizes used here.
Bytes with_lengths(Bytes file, std::size_t data_header, std::uint64_t riff, std::uint64_t data) {
    auto r = le32(static_cast<std::uint32_t>(riff));
    auto d = le32(static_cast<std::uint32_t>(data));
    std::copy(r.begin(), r.end(), file.begin() + 4);
    std::copy(d.begin(), d.end(), file.begin() + static_cast<long>(data_header) + 4);
    return file;
}

// A plain-PCM file with a LIST chunk of odd length (padded) before its data chunk.
Bytes file_with_extra_chunk(std::size_t audio) {
    // The data header lands at 48: 12 for RIFF and WAVE, 24 for the fmt chunk, 8 for the LIST
    // header, 3 bytes of content and 1 of padding. A search that skipped the padding would look
    // for it at 47.
    Bytes file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
    for (unsigned char b : Bytes{1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0xEE, 2, 0, 4, 0, 16, 0}) file.push_back(b);
    for (unsigned char b : Bytes{'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0}) file.push_back(b);
    for (unsigned char b : Bytes{'d', 'a', 't', 'a', 0, 0, 0, 0}) file.push_back(b);
    file.resize(file.size() + audio, 0x11);
    return file;
}

TEST(WavRepair, RewritesOnlyTheTwoLengthsFromWhatReachedTheDisk) {
    struct Case {
        std::string name;
        Bytes before;
        std::size_t data_header;
        std::int64_t duration_ms;
    };
    // Durations count 384'000 bytes as one second and round down, so 383'999 bytes give 999 ms.
    // The three surplus bytes of the cut sample stay in the file and count in its data length. The
    // closed file also reports Repaired, and its lengths come out unchanged.
    const std::vector<Case> cases = {
        {"one second", interrupted_recording(384'000), 60, 1000},
        {"cut mid-sample", interrupted_recording(384'003), 60, 1000},
        {"just under a second", interrupted_recording(383'999), 60, 999},
        {"header only", interrupted_recording(0), 60, 0},
        {"already closed", with_lengths(interrupted_recording(768'000), 60, 768'060, 768'000), 60, 2000},
        {"extra chunk before data", file_with_extra_chunk(384'000), 48, 1000},
    };
    testing::TempFolder folder;
    for (const auto& c : cases) {
        const auto path = folder.path() / (c.name + ".wav");
        testing::write_bytes(path, c.before);
        auto repaired = repair_interrupted(path);
        ASSERT_TRUE(repaired.has_value()) << c.name << ": " << repaired.error();
        EXPECT_EQ(repaired->outcome, RepairOutcome::Repaired) << c.name;
        EXPECT_EQ(repaired->duration_ms, c.duration_ms) << c.name;
        const std::uint64_t length = c.before.size();
        // Both lengths follow from the file size. For one second that is 384'068 bytes, so RIFF
        // gets 384'060 and data gets 384'000.
        EXPECT_EQ(testing::read_bytes(path), with_lengths(c.before, c.data_header, length - 8, length - c.data_header - 8))
            << c.name;
    }
}

TEST(WavRepair, AFileShorterThanAHeaderMeansNothingWasRecorded) {
    // One header has zero lengths, as in an unfinished file; the other is that of a closed
    // recording without audio.
    auto header = header_bytes(0, 0);
    auto empty = header_bytes(60, 0);
    const Bytes empty_file(empty.begin(), empty.end());
    struct Case {
        std::string name;
        Bytes before;
        Bytes after;
    };
    // An empty file and the beginning of the recorder's own header are completed to a valid empty
    // recording. Bytes that are not the start of that header stay as they are, though the outcome
    // is the same.
    const std::vector<Case> cases = {
        {"nothing flushed", {}, empty_file},
        {"start of our header", Bytes(header.begin(), header.begin() + 30), empty_file},
        {"something else", Bytes(43, 'z'), Bytes(43, 'z')},
    };
    testing::TempFolder folder;
    for (const auto& c : cases) {
        const auto path = folder.path() / (c.name + ".wav");
        testing::write_bytes(path, c.before);
        auto repaired = repair_interrupted(path);
        ASSERT_TRUE(repaired.has_value()) << c.name << ": " << repaired.error();
        EXPECT_EQ(repaired->outcome, RepairOutcome::TooShort) << c.name;
        EXPECT_EQ(repaired->duration_ms, 0) << c.name;
        EXPECT_EQ(testing::read_bytes(path), c.after) << c.name;
    }
}

TEST(WavRepair, LeavesAFileItCannotReadAsAWavUntouched) {
    auto wave_without_data = interrupted_recording(0);
    // 56 bytes are already enough not to count as TooShort, so the absent data header decides the
    // outcome.
    wave_without_data.resize(56); // RIFF, WAVE and the fmt chunk cut short: no data header
    auto not_riff = interrupted_recording(1000);
    // Copies 4 characters without the terminating zero, which would otherwise overwrite the first
    // length byte.
    std::copy_n("RIFX", 4, not_riff.begin());
    auto not_wave = interrupted_recording(1000);
    std::copy_n("AVI ", 4, not_wave.begin() + 8);
    struct Case {
        std::string name;
        Bytes before;
        RepairOutcome outcome;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"not riff", not_riff, RepairOutcome::NotWav, "o arquivo de áudio não é um WAV reconhecível"},
        {"not wave", not_wave, RepairOutcome::NotWav, "o arquivo de áudio não é um WAV reconhecível"},
        {"no data chunk", wave_without_data, RepairOutcome::UnexpectedLayout,
         "cabeçalho WAV fora do layout esperado; nada foi corrigido"},
    };
    testing::TempFolder folder;
    for (const auto& c : cases) {
        const auto path = folder.path() / (c.name + ".wav");
        testing::write_bytes(path, c.before);
        auto repaired = repair_interrupted(path);
        ASSERT_TRUE(repaired.has_value()) << c.name;
        EXPECT_EQ(repaired->outcome, c.outcome) << c.name;
        // The wording is compared exactly because describe turns the outcome into text for people.
        EXPECT_EQ(describe(c.outcome), c.text);
        EXPECT_EQ(repaired->duration_ms, 0);
        EXPECT_EQ(testing::read_bytes(path), c.before) << c.name;
    }
}

TEST(WavRepair, AMissingFileHasNoDurationAndIsNotCreated) {
    testing::TempFolder folder;
    const auto path = folder.path() / "gone.wav";
    auto repaired = repair_interrupted(path);
    ASSERT_TRUE(repaired.has_value());
    EXPECT_EQ(repaired->outcome, RepairOutcome::Missing);
    EXPECT_EQ(repaired->duration_ms, 0);
    // Opening the path in a mode that creates files would leave an empty recording behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WavRepair, ARepairedRecordingReadsBackAsItsAudio) {
    testing::TempFolder folder;
    const auto path = folder.path() / "m.wav";
    {
        // What the disk holds after a kill: whole 8192-byte pieces, lengths 0.
        auto writer = WavWriter::create(path);
        ASSERT_TRUE(writer.has_value());
        std::vector<float> block(48'000, 0.25f);
        ASSERT_TRUE(writer->write_block(block).has_value());
        auto flushed = testing::read_bytes(path);
        // Copied while the writer is still open: at the end of this block its destructor fills in
        // the lengths of m.wav, and the copy would no longer look interrupted.
        std::filesystem::copy_file(path, folder.path() / "killed.wav");
        // The 192'068 bytes written are no multiple of 8192, so the rest is still in the buffer
        // and missing from the copy.
        ASSERT_EQ(flushed.size() % 8192, 0u);
    }
    const auto killed = folder.path() / "killed.wav";
    auto repaired = repair_interrupted(killed);
    ASSERT_TRUE(repaired.has_value());
    auto contents = read_float_wav(killed);
    ASSERT_TRUE(contents.has_value()) << contents.error();
    // The expected values come from what reached the disk, not from the 48'000 samples handed to
    // the writer. With 23 pieces, 188'416 - 68 = 188'348 bytes remain, which is 47'087 samples and
    // 490 ms.
    const auto audio_bytes = std::filesystem::file_size(killed) - 68;
    EXPECT_EQ(contents->declared_data_length, audio_bytes);
    EXPECT_EQ(contents->samples.size(), audio_bytes / 4);
    EXPECT_EQ(repaired->duration_ms, static_cast<std::int64_t>(audio_bytes * 1000 / 384'000));
    // Stops at the first difference instead of reporting thousands.
    for (float sample : contents->samples) ASSERT_EQ(sample, 0.25f);
}

} // namespace
} // namespace norvalesk::meetings::wav
