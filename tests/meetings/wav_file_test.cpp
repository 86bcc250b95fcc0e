/*
 * Checks the recording format from both ends: the header bytes, the writer that buffers samples
 * and fills in the lengths at the end, and the reader that takes the samples back. The expected
 * header is built here by hand, so a mistake in header_bytes cannot hide in the comparison. The
 * writer tests look at the file while it is open, after close and after release without close,
 * because the bytes on disk differ between these moments.
 */
#include "meetings/wav_file.hpp"

#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace norvalesk::meetings::wav {
namespace {

using Bytes = std::vector<unsigned char>;

// The recording header as its format defines it, byte for byte.
Bytes expected_header(std::uint32_t riff, std::uint32_t data) {
    // Low byte first, as WAV stores its integers, and built by shifts so that the host's byte
    // order plays no part.
    auto le32 = [](std::uint32_t v) {
        return Bytes{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                     static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    };
    Bytes out = {'R', 'I', 'F', 'F'};
    for (auto b : le32(riff)) out.push_back(b);
    // The fmt chunk is 40 bytes long, so the data chunk's header starts at 12 + 8 + 40 = 60 and
    // the audio at 68. The tests below count with both offsets.
    for (unsigned char b : Bytes{'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 40, 0, 0, 0, 0xFE, 0xFF, 2, 0,
                            0x80, 0xBB, 0, 0,             // 48000
                            0x00, 0xDC, 0x05, 0,          // 384000
                            8, 0, 32, 0, 22, 0, 32, 0, 3, 0, 0, 0,
                            0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71,
                            'd', 'a', 't', 'a'})
        out.push_back(b);
    for (auto b : le32(data)) out.push_back(b);
    return out;
}

TEST(WavHeader, MatchesTheRecordingLayoutByteForByte) {
    // The last pair has unrelated lengths, so swapped fields show, and four different bytes in the
    // second, so a wrong byte order shows.
    for (auto [riff, data] : {std::pair<std::uint32_t, std::uint32_t>{0, 0}, {60, 0}, {384'060, 384'000},
                              {0xFFFF'FFFF, 0x0102'0304}}) {
        auto header = header_bytes(riff, data);
        ASSERT_EQ(header.size(), 68u);
        EXPECT_EQ(Bytes(header.begin(), header.end()), expected_header(riff, data)) << riff;
    }
}

// A sawtooth that repeats after 2048 samples; with the default scale it runs from -1 to 1023/1024
// in steps a float holds exactly.
std::vector<float> ramp(std::size_t count, float scale = 1.0f / 1024) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = (static_cast<float>(i % 2048) - 1024.0f) * scale;
    return samples;
}

TEST(WavWriter, OpenFileHoldsWholeBufferPiecesAndZeroLengthsUntilClosed) {
    testing::TempFolder folder;
    const auto path = folder.path() / "m.wav";
    auto writer = WavWriter::create(path);
    ASSERT_TRUE(writer.has_value()) << writer.error();
    // Even the header is still in the writer's buffer at this point.
    EXPECT_EQ(testing::read_bytes(path).size(), 0u);

    // 68 header bytes + 2031 samples × 4 = 8192: exactly one piece reaches the disk.
    ASSERT_TRUE(writer->write_block(ramp(2031)).has_value());
    auto on_disk = testing::read_bytes(path);
    ASSERT_EQ(on_disk.size(), 8192u);
    // Both lengths stay 0 while the file is open, which is how an interrupted recording can be
    // told apart later.
    EXPECT_EQ(Bytes(on_disk.begin(), on_disk.begin() + 68), expected_header(0, 0));

    ASSERT_TRUE(writer->write_block(ramp(10)).has_value());
    EXPECT_EQ(testing::read_bytes(path).size(), 8192u);
    // 2041 samples are 1020 whole stereo frames; the odd last sample is not counted.
    EXPECT_EQ(writer->frames_written(), 2041u / 2);

    ASSERT_TRUE(writer->close().has_value());
    auto closed = testing::read_bytes(path);
    ASSERT_EQ(closed.size(), 68u + 2041 * 4);
    // The audio takes 2041 * 4 = 8164 bytes and the RIFF length is 8224, the file size of 8232
    // less 8.
    EXPECT_EQ(Bytes(closed.begin(), closed.begin() + 68), expected_header(60 + 2041 * 4, 2041 * 4));
    EXPECT_FALSE(writer->write_block(ramp(2)).has_value());
}

TEST(WavWriter, SamplesReadBackExactlyAndReleaseFinalisesTheFile) {
    testing::TempFolder folder;
    const auto path = folder.path() / "m.wav";
    // Holds a negative zero, a tiny value and one beyond -1, so rounding or clamping on the way
    // would show.
    const std::vector<float> samples = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e-30f, -3.25f, 0.123456789f};
    {
        auto writer = WavWriter::create(path);
        ASSERT_TRUE(writer.has_value());
        for (float sample : samples) ASSERT_TRUE(writer->write_block(std::span(&sample, 1)).has_value());
        // Released without close: the lengths are still written.
    }
    auto bytes = testing::read_bytes(path);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 68), expected_header(60 + 32, 32));

    auto contents = read_float_wav(path);
    ASSERT_TRUE(contents.has_value()) << contents.error();
    EXPECT_EQ(contents->format_tag, 0xFFFE);
    EXPECT_EQ(contents->channels, 2);
    EXPECT_EQ(contents->sample_rate, 48000u);
    EXPECT_EQ(contents->bits_per_sample, 32);
    // This is the offset of the data chunk's header; the first sample follows 8 bytes later.
    EXPECT_EQ(contents->data_offset, 60u);
    ASSERT_EQ(contents->samples.size(), samples.size());
    // Compares bits because 0.0f == -0.0f is true and would hide a lost sign.
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(contents->samples[i]), std::bit_cast<std::uint32_t>(samples[i])) << i;
}

TEST(WavWriter, CreatesWithTheProcessMaskAndTruncatesAnOldFile) {
    testing::TempFolder folder;
    const auto path = folder.path() / "m.wav";
    // Longer than the new file, so without truncation old bytes would remain after the 68 header
    // bytes.
    testing::write_bytes(path, Bytes(100'000, 0x55));
    // The mask belongs to the whole process, so it is put back for the tests that follow.
    mode_t old_mask = ::umask(022);
    {
        auto writer = WavWriter::create(path);
        ASSERT_TRUE(writer.has_value());
        ASSERT_TRUE(writer->close().has_value());
    }
    ::umask(old_mask);
    EXPECT_EQ(testing::read_bytes(path), expected_header(60, 0));

    const auto fresh = folder.path() / "fresh.wav";
    old_mask = ::umask(027);
    ASSERT_TRUE(WavWriter::create(fresh).has_value());
    ::umask(old_mask);
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    // A requested mode of 0666 without the bits of 027 leaves 0640.
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    auto refused = WavWriter::create(folder.path() / "no-such-folder" / "m.wav");
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().empty());
}

TEST(WavWriter, KnowsHowManyFramesStillFitUnderTheFourGibLimit) {
    testing::TempFolder folder;
    auto writer = WavWriter::create(folder.path() / "m.wav");
    ASSERT_TRUE(writer.has_value());
    // The limit is the largest number of whole 8-byte frames whose RIFF length, data + 60, still
    // fits in 32 bits: 4294967232. One more frame would overflow the field.
    EXPECT_EQ(max_data_bytes % 8, 0u);
    EXPECT_LE(max_data_bytes + 60, 0xFFFF'FFFFull);
    EXPECT_GT(max_data_bytes + 60 + 8, 0xFFFF'FFFFull);
    EXPECT_EQ(writer->frames_remaining(), max_data_bytes / 8);
    ASSERT_TRUE(writer->write_block(ramp(8)).has_value());
    // 8 samples are 4 stereo frames.
    EXPECT_EQ(writer->frames_remaining(), max_data_bytes / 8 - 4);
}

TEST(WavReader, RefusesWhatIsNotA32BitFloatWav) {
    testing::TempFolder folder;
    auto pcm = expected_header(60, 0);
    // The format tag follows the 12-byte RIFF header and the 8-byte fmt chunk header, so it sits
    // at offset 20.
    pcm[20] = 1; // plain PCM
    pcm[21] = 0;
    const auto closed_empty = expected_header(60, 0);
    auto not_riff = closed_empty;
    not_riff[0] = 'X';
    // Apart from the three-byte file, the cases start from a valid empty recording and break one
    // thing, so the refusal has a single cause.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"not-riff", not_riff},
        {"pcm", pcm},
        {"tiny", Bytes{'R', 'I', 'F'}},
        {"no-data", Bytes(closed_empty.begin(), closed_empty.begin() + 60)},
    };
    for (const auto& [name, bytes] : cases) {
        testing::write_bytes(folder.path() / name, bytes);
        EXPECT_FALSE(read_float_wav(folder.path() / name).has_value()) << name;
    }
}

} // namespace
} // namespace norvalesk::meetings::wav
