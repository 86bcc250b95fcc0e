/*
 * Runs the microphone and system audio probes against a real PulseAudio server, with paplay
 * feeding a known tone into the sink being recorded. A test generates the tone with sox, starts
 * the player as a child process, and calls the probe while the tone sounds. It then reads back the
 * saved WAV to check its level. The fixture directs the audio store to a folder of this process,
 * so the evidence, the recording and the manifest can be checked together.
 */
#include "gate/audio_probes.hpp"
#include "gate/finalize.hpp"

#include "gate/linux/child_process.hpp"
#include "fakes/scoped_env.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace norvalesk::gate {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using norvalesk::testing::spawn;
using norvalesk::testing::wait_for;

fs::path scratch() {
    const char* run = std::getenv("NORVALESK_TEST_RUN");
    return fs::path(run ? run : "/tmp") / "probe-tmp";
}

// A 1 kHz tone at half scale (-6 dBFS peak), as long as the probe records.
fs::path tone(std::uint32_t rate, int channels) {
    // Rate and channel count are part of the name, so the mono and stereo tones do not overwrite
    // each other.
    const auto path = scratch() / ("khz-" + std::to_string(rate) + "-" + std::to_string(channels) + ".wav");
    fs::create_directories(path.parent_path());
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void; a failed sox
    // run therefore still returns the path.
    EXPECT_EQ(wait_for(spawn({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), path.string(),
                              "synth", "4", "sine", "1000", "vol", "0.5"})),
              0);
    return path;
}

std::vector<float> wav_samples(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const auto bytes = whole.str();
    // Skips the first 68 bytes and reads the rest as 4-byte floats: 76 bytes give 2 samples, and a
    // file shorter than 68 bytes gives none instead of wrapping the unsigned subtraction.
    std::vector<float> samples(bytes.size() < 68 ? 0 : (bytes.size() - 68) / 4);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 68, samples.size() * 4);
    return samples;
}

std::size_t lines_in(const fs::path& file) {
    std::ifstream in(file);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
}

class PulseProbes : public ::testing::Test {
protected:
    // The tests of one process share this path, so leftovers must go first or the manifest line
    // count would include an earlier recording.
    void SetUp() override { fs::remove_all(m_store); }
    fs::path m_store = scratch() / ("store-" + std::to_string(::getpid()));
    // Declared after m_store, whose value it needs while the members are being initialised.
    norvalesk::testing::ScopedEnv m_store_setting{"NORVALESK_GATE_AUDIO_DIR", m_store.string()};
};

TEST_F(PulseProbes, MicrophoneProbeKeepsTheToneAtItsLevel) {
    const auto wav = tone(16000, 1);
    const pid_t player = spawn({"paplay", "-d", "micfeed", wav.string()});
    const auto kept = microphone::run();
    // Reaps the player before the first ASSERT, which would leave the test early and the child
    // unwaited.
    EXPECT_EQ(wait_for(player), 0);
    ASSERT_TRUE(kept) << kept.error();
    ASSERT_TRUE(kept->audio);
    EXPECT_TRUE(kept->evidence.starts_with("microfone: Remapped Monitor of Null Output · 16000 Hz · 1 canal(is) · "
                                           "formato entregue i16 · "))
        << kept->evidence;
    const auto levels = capture::measure_levels(wav_samples(kept->audio->wav_path));
    EXPECT_NEAR(levels.peak_db, -6.0, 0.5);
    // Mostly tone (RMS of a sine is 3 dB under its peak), with silence before it started.
    EXPECT_LT(levels.rms_db, -8.5);
    // A pure tone would read about -9 dB; -15 dB is 6 dB lower, reached when the tone fills about
    // a quarter of the recording.
    EXPECT_GT(levels.rms_db, -15.0);
    // A fresh record stream on a null sink's monitor starts delivering up to 1.5 s late.
    EXPECT_GT(kept->audio->duration_ms, 1000U);
    EXPECT_LT(kept->audio->duration_ms, 3500U);
    EXPECT_EQ(lines_in(m_store / "manifest.jsonl"), 1U);
}

TEST_F(PulseProbes, SystemAudioProbeKeepsWhatTheDefaultSinkPlays) {
    const auto wav = tone(48000, 2);
    // No device is named, so the tone goes to the default sink, whose monitor the probe records.
    const pid_t player = spawn({"paplay", wav.string()});
    const auto kept = system_audio::run();
    EXPECT_EQ(wait_for(player), 0);
    ASSERT_TRUE(kept) << kept.error();
    ASSERT_TRUE(kept->audio);
    EXPECT_TRUE(kept->evidence.starts_with("áudio de sistema: áudio de sistema via monitor da saída padrão do "
                                           "PulseAudio ("))
        << kept->evidence;
    EXPECT_NE(kept->evidence.find(" · 48000 Hz · 2 canal(is) · formato entregue lpcm f32, 2 canais, intercalado, "
                                  "48000 Hz · "),
              std::string::npos)
        << kept->evidence;
    EXPECT_NEAR(capture::measure_levels(wav_samples(kept->audio->wav_path)).peak_db, -6.0, 0.5);
    EXPECT_TRUE(kept->audio->file_name.ends_with("-system_audio.wav"));
}

} // namespace
} // namespace norvalesk::gate
