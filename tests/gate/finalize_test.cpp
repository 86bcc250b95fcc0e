/*
 * Checks how recorded float samples become a WAV file, a JSON line in a manifest and a Portuguese
 * evidence text. The pure steps come first: levels in dB, durations and header bytes are compared
 * with fixed values. The fixture then points an environment variable at a store inside a temporary
 * folder, and its tests call finalize_capture and read the files back from disk. A success carries
 * the evidence and the audio's path; an error carries the same kind of evidence followed by the
 * cause. A WAV whose writing fails gets no manifest line.
 */
#include "gate/finalize.hpp"

#include "fakes/scoped_env.hpp"
#include "fakes/temp_folder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace norvalesk::gate::capture {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, so sizes and offsets can be compared exactly. A
// file that cannot be opened gives an empty string, which the caller's size check then catches.
std::string contents_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    return whole.str();
}

// Reads four bytes, least significant first, as RIFF stores numbers: 3C CA 08 00 gives 576060.
// Without the cast to unsigned char, a byte such as CA could be negative and its sign would spread
// over the higher bits. The string must reach at least to at + 3.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Same byte order as u32_at, for two bytes: FE FF gives 0xFFFE.
std::uint16_t u16_at(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

TEST(CaptureLevels, DecibelsOfPeakAndRms) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> samples;
        std::string peak;
        std::string rms;
    };
    // A level is 20·log10 of the amplitude, so 0.5 is -6.02 dB. The floor of -180 dB replaces the
    // minus infinity of silence and of an empty recording, and also lifts 1e-10, which would be
    // -200 dB. A NaN spoils the sum of squares and so the whole RMS. In the last case the mean
    // square is 1/4 and the RMS 0.5.
    const std::vector<Case> cases{
        {std::vector<float>(144000, 0.5F), "-6.0", "-6.0"},
        {std::vector<float>(100, 0.0F), "-180.0", "-180.0"},
        {{}, "-180.0", "-180.0"},
        {{1.0F, -1.0F}, "0.0", "0.0"},
        // NaN does not raise the peak.
        {{0.1F, nan, -0.1F}, "-20.0", "nan"},
        {{1e-10F, -1e-10F}, "-180.0", "-180.0"},
        // One loud sample among quiet ones: the RMS is far below the peak.
        {{1.0F, 0.0F, 0.0F, 0.0F}, "0.0", "-6.0"},
    };
    for (const auto& c : cases) {
        const auto levels = measure_levels(c.samples);
        // Compared as text: rounding beyond one decimal does not matter, and nan can be matched,
        // which a numeric comparison cannot do because NaN is unequal to itself.
        EXPECT_EQ(one_decimal(levels.peak_db), c.peak) << c.samples.size();
        EXPECT_EQ(one_decimal(levels.rms_db), c.rms) << c.samples.size();
    }
}

// The part of a millisecond left over is dropped: 47 frames at 48000 Hz last 0.98 ms and give 0.
// Zero channels and a zero rate each count as 1, so 100 samples become 100 frames at 1 Hz, or
// 100000 ms, instead of a division by zero.
TEST(CaptureLevels, DurationInWholeMilliseconds) {
    EXPECT_EQ(duration_ms(144000, 1, 48000), 3000U);
    EXPECT_EQ(duration_ms(88200, 2, 44100), 1000U);
    EXPECT_EQ(duration_ms(47, 1, 48000), 0U);
    EXPECT_EQ(duration_ms(100, 0, 0), 100000U);
}

TEST(WavHeader, BytesForTheProbes) {
    const auto header = wav_header(1, 48000, 576000);
    const std::string bytes(header.begin(), header.end());
    ASSERT_EQ(bytes.size(), 68U);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 68 - 8 + 576000.
    EXPECT_EQ(u32_at(bytes, 4), 576060U);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(bytes, 16), 40U);
    EXPECT_EQ(u16_at(bytes, 20), 0xFFFE);
    EXPECT_EQ(u16_at(bytes, 22), 1U);
    EXPECT_EQ(u32_at(bytes, 24), 48000U);
    // Bytes per second: 48000 frames of one channel at 4 bytes a sample.
    EXPECT_EQ(u32_at(bytes, 28), 192000U);
    EXPECT_EQ(u16_at(bytes, 32), 4U);
    EXPECT_EQ(u16_at(bytes, 34), 32U);
    // The 22 bytes are the valid bits (2), the channel mask (4) and the subformat (16) that end
    // the 40-byte fmt chunk.
    EXPECT_EQ(u16_at(bytes, 36), 22U);
    EXPECT_EQ(u16_at(bytes, 38), 32U);
    EXPECT_EQ(u32_at(bytes, 40), 0x1U);
    // The length is given because the second byte is zero; without it the string would end after
    // the first byte.
    EXPECT_EQ(bytes.substr(44, 16),
              std::string("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16));
    EXPECT_EQ(bytes.substr(60, 4), "data");
    EXPECT_EQ(u32_at(bytes, 64), 576000U);

    struct Mask {
        std::uint16_t channels;
        std::uint32_t mask;
    };
    // Each channel sets one low bit, so 2 channels give binary 11. The mask stops growing at 18
    // bits, and 19 channels get the same one as 18.
    for (const auto [channels, mask] : {Mask{2, 0x3}, Mask{18, 0x3FFFF}, Mask{19, 0x3FFFF}}) {
        const auto other = wav_header(channels, 44100, 0);
        EXPECT_EQ(u32_at(std::string(other.begin(), other.end()), 40), mask) << channels;
    }
}

// Gives each test a store of its own. Members are initialised in declaration order, so m_folder
// must stay before m_store, and m_store before the setting that takes its text.
class Finalisation : public ::testing::Test {
protected:
    // Each line is a JSON value of its own. Without the file the loop does not run and the result
    // is empty, so a count of zero also covers a manifest that was never created.
    [[nodiscard]] std::vector<Json> manifest() const {
        std::vector<Json> lines;
        std::ifstream in(m_store / "manifest.jsonl");
        for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
        return lines;
    }
    norvalesk::testing::TempFolder m_folder;
    fs::path m_store = m_folder.path() / "store";
    norvalesk::testing::ScopedEnv m_store_setting{"NORVALESK_GATE_AUDIO_DIR", m_store.string()};
};

TEST_F(Finalisation, KeepsTheAudioWithItsManifestLineAndDescribesIt) {
    const CapturedAudio captured{"Microfone de teste", "f32", 48000, 1, std::vector<float>(144000, 0.5F)};
    // The label passed in, microfone, opens the evidence, while the file name and the manifest use
    // the capability's own word, microphone.
    const auto kept = finalize_capture(Capability::Microphone, "microfone", captured);
    ASSERT_TRUE(kept) << kept.error();
    ASSERT_TRUE(kept->audio);
    EXPECT_EQ(kept->audio->duration_ms, 3000U);
    EXPECT_EQ(kept->audio->wav_path, m_store / kept->audio->file_name);
    EXPECT_TRUE(kept->audio->file_name.ends_with("Z-microphone.wav")) << kept->audio->file_name;
    EXPECT_EQ(kept->evidence, "microfone: Microfone de teste · 48000 Hz · 1 canal(is) · formato entregue f32 · "
                              "3000 ms · pico -6.0 dBFS · RMS -6.0 dBFS · áudio local em " +
                                  kept->audio->wav_path.string());

    const auto bytes = contents_of(kept->audio->wav_path);
    ASSERT_EQ(bytes.size(), 68U + 576000U);
    EXPECT_EQ(bytes.substr(0, 68), std::string(reinterpret_cast<const char*>(wav_header(1, 48000, 576000).data()), 68));
    float last = 0;
    // Copied with memcpy because the last four bytes of a string need not be aligned for a float.
    std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(last, 0.5F);

    const auto lines = manifest();
    ASSERT_EQ(lines.size(), 1U);
    // recordedAt is taken from the line under test, since the time is not known beforehand. It has
    // to be a string, but its value is not checked here.
    EXPECT_EQ(lines[0].dump(), Json::parse(R"({"platform":"other","capability":"microphone","file":")" +
                                           kept->audio->file_name +
                                           R"(","durationMs":3000,"sampleRate":48000,"channels":1,)"
                                           R"("sampleFormat":"f32","recordedAt":")" +
                                           lines[0]["recordedAt"].get<std::string>() + "\"}")
                                   .dump());
    // Read again as raw text, because both sides of the comparison above went through Json, which
    // would hide extra spaces.
    std::ifstream raw(m_store / "manifest.jsonl");
    std::string first;
    std::getline(raw, first);
    EXPECT_TRUE(first.starts_with(R"({"platform":"other","capability":"microphone","file":)")) << first;
}

TEST_F(Finalisation, RecordingsInTheSameSecondNeverOverwriteOneAnother) {
    // The lengths differ so that a replaced file would show in its size: 68 + 3200 bytes for this
    // one, 68 + 6400 for the next.
    const CapturedAudio first{"a", "f32", 8000, 1, std::vector<float>(800, 0.25F)};
    const CapturedAudio second{"b", "f32", 8000, 1, std::vector<float>(1600, 0.125F)};
    const auto one = finalize_capture(Capability::SystemAudio, "áudio de sistema", first);
    const auto two = finalize_capture(Capability::SystemAudio, "áudio de sistema", second);
    ASSERT_TRUE(one && two);
    // The first 16 characters hold the time to the second. If the clock ticks between the two
    // calls the names differ already, so the suffix is checked just when they match. The 29
    // characters kept are those 16 plus the 13 of -system_audio.
    if (one->audio->file_name.substr(0, 16) == two->audio->file_name.substr(0, 16))
        EXPECT_EQ(two->audio->file_name, one->audio->file_name.substr(0, 29) + "-2.wav");
    EXPECT_NE(one->audio->wav_path, two->audio->wav_path);
    EXPECT_EQ(fs::file_size(one->audio->wav_path), 68U + 800U * 4);
    EXPECT_EQ(fs::file_size(two->audio->wav_path), 68U + 1600U * 4);
    const auto lines = manifest();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0]["file"], one->audio->file_name);
    EXPECT_EQ(lines[1]["file"], two->audio->file_name);
}

TEST_F(Finalisation, FailuresCarryTheEvidenceAndTheCause) {
    // Silence is still kept, with its note.
    const auto silent = finalize_capture(Capability::Microphone, "microfone",
                                         CapturedAudio{"mudo", "i16", 16000, 1, std::vector<float>(160, 0.0F)});
    ASSERT_TRUE(silent) << silent.error();
    EXPECT_NE(silent->evidence.find("pico -180.0 dBFS · RMS -180.0 dBFS · sem sinal (silêncio ou permissão negada "
                                    "pelo sistema) · áudio local em "),
              std::string::npos)
        << silent->evidence;

    // Unlike silence, having no samples is an error. Levels and duration are still worked out, at
    // the floor and 0 ms, so the text describes the capture before it gives the cause.
    const auto empty = finalize_capture(Capability::Microphone, "microfone", CapturedAudio{"mudo", "f32", 48000, 1, {}});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "microfone: mudo · 48000 Hz · 1 canal(is) · formato entregue f32 · 0 ms · pico -180.0 "
                             "dBFS · RMS -180.0 dBFS · sem sinal (silêncio ou permissão negada pelo sistema) · nenhuma "
                             "amostra foi capturada");

    // Not whole frames: the file stays complete on disk, without a manifest line.
    const auto ragged = finalize_capture(Capability::SystemAudio, "áudio de sistema",
                                         CapturedAudio{"sys", "f32", 44100, 2, std::vector<float>(88201, 0.1F)});
    // 88201 samples in 2 channels are 44100 whole frames and one sample over, which still comes to
    // 1000 ms.
    ASSERT_FALSE(ragged);
    EXPECT_TRUE(ragged.error().starts_with("áudio de sistema: sys · 44100 Hz · 2 canal(is) · formato entregue f32 · "
                                           "1000 ms · pico -20.0 dBFS · RMS -20.0 dBFS · áudio não preservado: "
                                           "falha ao gravar o WAV: "))
        << ragged.error();
    // An error brings no file name, so the file is looked up by its ending. The flag proves that
    // the size check inside the loop was reached.
    bool found_ragged = false;
    for (const auto& entry : fs::directory_iterator(m_store))
        if (entry.path().filename().string().ends_with("system_audio.wav")) {
            found_ragged = true;
            EXPECT_EQ(entry.file_size(), 68U + 88201U * 4);
        }
    EXPECT_TRUE(found_ragged);

    const auto no_channels = finalize_capture(Capability::Microphone, "microfone",
                                              CapturedAudio{"x", "f32", 48000, 0, std::vector<float>(10, 0.1F)});
    // Zero channels passes the duration step, where it counts as one, and fails when the WAV is
    // written.
    ASSERT_FALSE(no_channels);
    EXPECT_NE(no_channels.error().find(" · áudio não preservado: falha ao gravar o WAV: "), std::string::npos);
    EXPECT_EQ(manifest().size(), 1U); // only the silent recording's line

    // A file where the store folder should be.
    fs::remove_all(m_store);
    // The unnamed stream closes at the end of this statement, so the plain file is in place before
    // the call. This case comes last because it destroys the store the others use.
    std::ofstream(m_store) << "in the way";
    const auto blocked = finalize_capture(Capability::Microphone, "microfone",
                                          CapturedAudio{"x", "f32", 48000, 1, std::vector<float>(10, 0.1F)});
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().find(" · áudio não preservado: falha de escrita: "), std::string::npos)
        << blocked.error();
}

} // namespace
} // namespace norvalesk::gate::capture
