/*
 * Runs the microphone and system audio captures against a live PulseAudio server and checks what
 * reaches their sinks. In the tone tests sox writes a file and paplay plays it in a child process
 * while the test keeps emptying the sink; levels and sample counts are then held to wide bounds.
 * Those tests wait for first data before playing, because a new stream starts late. The tests
 * share one server: they count on devices such as micfeed, vmic and spk, and those that change a
 * default set it back for the next.
 */
#include "gate/capture.hpp"
#include "gate/system_audio.hpp"

#include "gate/linux/child_process.hpp"
#include "fakes/scoped_env.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace norvalesk::gate {
namespace {

using namespace std::chrono_literals;

using norvalesk::testing::spawn;
using norvalesk::testing::wait_for;

// Without the variable this is /tmp/tmp. Nothing is created here.
std::filesystem::path scratch() {
    const char* run = std::getenv("NORVALESK_TEST_RUN");
    return std::filesystem::path(run ? run : "/tmp") / "tmp";
}

// A sine tone written by sox, at the given rate and channel count.
std::filesystem::path tone(std::uint32_t rate, int channels, const char* frequency) {
    // The name holds the rate and the channel count but not the frequency, so tones that differ
    // just in frequency share one file.
    const auto path = scratch() / ("tone-" + std::to_string(rate) + "-" + std::to_string(channels) + ".wav");
    std::filesystem::create_directories(path.parent_path());
    // The tone lasts 2 s at half volume, so its peak is near 0.5; the tests ask for more than 0.3.
    const int status = wait_for(spawn({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels),
                                       path.string(), "synth", "2", "sine", frequency, "vol", "0.5"}));
    EXPECT_EQ(status, 0) << "sox could not write " << path;
    return path;
}

// An empty list gives 0, the same as silence, so a test for quiet must also check that samples
// came. A NaN is passed over, because std::max keeps its first argument when the comparison is
// false.
float peak(const std::vector<float>& samples) {
    float loudest = 0;
    for (const float sample : samples) loudest = std::max(loudest, std::fabs(sample));
    return loudest;
}

// Takes from a sink every 100 ms for a while, as a consumer would.
template<typename Take>
std::vector<float> gather(Take take, std::chrono::milliseconds period) {
    // Each round sleeps before it takes, so the last take can come up to about 100 ms after the
    // period ends. Parts are joined in order of arrival, which keeps the channels in step as long
    // as each part holds whole frames.
    std::vector<float> all;
    const auto until = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(100ms);
        const auto part = take();
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Runs pactl and gives its first output line (a module index for load-module).
std::string pactl(std::vector<std::string> arguments) {
    std::string command = "pactl";
    // This goes through a shell, unlike spawn. The single quotes keep spaces together, but an
    // argument must not contain a single quote itself.
    for (const auto& argument : arguments) command += " '" + argument + "'";
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return {};
    char line[256] = {};
    // The line has to be read before pclose, which closes the pipe and waits for the exit status.
    // Output beyond 255 characters is cut.
    const bool got = std::fgets(line, sizeof line, out) != nullptr;
    const int status = ::pclose(out);
    EXPECT_EQ(status, 0) << command;
    std::string text = got ? line : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // A failed command is reported above but its text is still returned; callers that need a
    // module index check that it is not empty.
    return text;
}

// A fresh record stream on a null sink's monitor delivers its first data up to 1.5 s late.
template<typename Take>
std::vector<float> first_data(Take take) {
    // Polls every 20 ms for up to 5 s. The batch it returns has left the sink, so later takes
    // start after it; an empty result means nothing came in time.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
        auto part = take();
        if (!part.empty()) return part;
        std::this_thread::sleep_for(20ms);
    }
    return {};
}

TEST(PulseMicrophoneTest, CapturesTheDefaultSourceInItsOwnFormat) {
    const auto wav = tone(16000, 1, "440");
    CaptureSink sink;
    auto session = capture::open_microphone(sink);
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(session->info.device, "Remapped Monitor of Null Output");
    // The info names the source's own format, i16, though the sink hands out floats.
    EXPECT_EQ(session->info.sample_format, "i16");
    EXPECT_EQ(session->info.sample_rate, 16000U);
    EXPECT_EQ(session->info.channels, 1U);

    // The feed is busy with silence until the tone plays into it.
    EXPECT_FALSE(first_data([&] { return sink.take(); }).empty());
    const auto before = gather([&] { return sink.take(); }, 300ms);
    // Guards the next check, since the peak of no samples is 0 and would pass as silence.
    EXPECT_GT(before.size(), 0U);
    EXPECT_LT(peak(before), 0.01F);

    const pid_t player = spawn({"paplay", "-d", "micfeed", wav.string()});
    // Gathering must go on while the player runs. It ends after 1.5 s of a 2 s tone, and wait_for
    // then sits out the rest.
    const auto during = gather([&] { return sink.take(); }, 1500ms);
    EXPECT_EQ(wait_for(player), 0);
    EXPECT_GT(peak(during), 0.3F);
    // 16000 samples per second arrive; allow for scheduling.
    EXPECT_GT(during.size(), 12000U);
    // 1.5 s at 16000 Hz is 24000 samples; the bounds are half and twice that.
    EXPECT_LT(during.size(), 16000U * 3);

    EXPECT_EQ(session->error(), std::nullopt);
    // The session is given up here. The take that follows clears what came in before the stop, so
    // that anything found after the pause must have arrived later.
    std::move(*session).stop();
    (void)sink.take();
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(sink.take().empty()) << "samples arrived after the stream was closed";
}

// A two-channel source reaches the sink as left, right, left, right: nothing is mixed.
TEST(PulseMicrophoneTest, KeepsTheChannelsOfAStereoSourceApart) {
    const auto wav = scratch() / "left-only.wav";
    // remix 1 0 sends the tone to the left channel and leaves the right one silent.
    ASSERT_EQ(wait_for(spawn({"sox", "-n", "-r", "48000", "-c", "2", wav.string(), "synth", "2", "sine", "440",
                              "vol", "0.5", "remix", "1", "0"})),
              0);
    // Must come before open_microphone, which picks the default source when it is called.
    pactl({"set-default-source", "spk.monitor"});
    CaptureSink sink;
    auto session = capture::open_microphone(sink);
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(session->info.device, "Monitor of Null Output");
    EXPECT_EQ(session->info.sample_rate, 48000U);
    EXPECT_EQ(session->info.channels, 2U);

    EXPECT_FALSE(first_data([&] { return sink.take(); }).empty());
    const pid_t player = spawn({"paplay", wav.string()});
    const auto during = gather([&] { return sink.take(); }, 1500ms);
    EXPECT_EQ(wait_for(player), 0);
    std::vector<float> left;
    std::vector<float> right;
    // Even positions are left only if the takes before this one ended on a whole frame. The i + 1
    // bound drops an odd sample at the end instead of reading past it.
    for (std::size_t i = 0; i + 1 < during.size(); i += 2) {
        left.push_back(during[i]);
        right.push_back(during[i + 1]);
    }
    // Averaging the channels would put about 0.25 in both, failing both checks; swapping them
    // would fail too.
    EXPECT_GT(peak(left), 0.3F);
    EXPECT_LT(peak(right), 0.01F);
    std::move(*session).stop();
    // Later tests expect vmic as the default source.
    pactl({"set-default-source", "vmic"});
}

TEST(PulseSystemAudioTest, CapturesTheDefaultSinksMonitorAsStereoFloat) {
    const auto wav = tone(48000, 2, "880");
    auto session = system_audio::build_stream();
    ASSERT_TRUE(session) << session.error();
    ASSERT_TRUE(session->stream);
    ASSERT_TRUE(session->sink);

    EXPECT_FALSE(first_data([&] { return session->sink->take(); }).empty());
    // Without -d the tone goes to the default sink, the one whose monitor is being captured.
    const pid_t player = spawn({"paplay", wav.string()});
    const auto during = gather([&] { return session->sink->take(); }, 1500ms);
    EXPECT_EQ(wait_for(player), 0);

    EXPECT_EQ(session->sink->format(), (system_audio::DeliveredFormat{48000, 2, true}));
    EXPECT_GT(session->sink->buffers(), 0U);
    EXPECT_EQ(during.size() % 2, 0U);
    // 1.5 s of stereo at 48000 Hz is 144000 samples, and half of that is enough here.
    EXPECT_GT(during.size(), 48000U * 2 * 3 / 4);
    EXPECT_GT(peak(during), 0.3F);
    EXPECT_EQ(session->error(), std::nullopt);
    EXPECT_EQ(session->sink->stop_error(), std::nullopt);

    // Ends the stream but leaves the sink usable, so it can still be emptied and checked below.
    EXPECT_EQ(system_audio::stop_capture(*session->stream), std::nullopt);
    (void)session->sink->take();
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(session->sink->take().empty()) << "samples arrived after the capture stopped";
    // A server stop did not happen: ours is not reported as one.
    EXPECT_EQ(session->sink->stop_error(), std::nullopt);
}

TEST(PulseCaptureTest, BothCapturesRunAtOnce) {
    CaptureSink mic;
    auto microphone = capture::open_microphone(mic);
    ASSERT_TRUE(microphone) << microphone.error();
    auto system = system_audio::build_stream();
    ASSERT_TRUE(system) << system.error();
    // No tone is played: silence arrives as samples too, and that is enough to show that both
    // streams run.
    EXPECT_FALSE(first_data([&] { return mic.take(); }).empty());
    EXPECT_FALSE(first_data([&] { return system->sink->take(); }).empty());
    EXPECT_EQ(system_audio::stop_capture(*system->stream), std::nullopt);
    std::move(*microphone).stop();
}

TEST(PulseCaptureTest, WithoutASoundServerBothFailWithTheirTexts) {
    const auto nowhere = scratch() / "no-server" / "native";
    // An optional lets the setting end in the middle of the test. It must cover both open calls,
    // and it is dropped before the assertions.
    std::optional<norvalesk::testing::ScopedEnv> no_server;
    no_server.emplace("PULSE_SERVER", "unix:" + nowhere.string());
    const auto microphone = capture::open_microphone(CaptureSink{});
    const auto system = system_audio::build_stream();
    no_server.reset();
    ASSERT_FALSE(microphone);
    // The microphone's text is fixed, while the system audio's goes on with a cause, so just its
    // start is compared.
    EXPECT_EQ(microphone.error(), "nenhum dispositivo de entrada padrão encontrado (PulseAudio)");
    ASSERT_FALSE(system);
    EXPECT_TRUE(system.error().starts_with(
        "PulseAudio indisponível (exige um servidor de som PulseAudio em execução): "))
        << system.error();
}

// When its device goes away the microphone follows the server to another source and goes on;
// the system audio must not (any other source would be the wrong audio): it ends, reported.
TEST(PulseCaptureTest, VanishingDevicesMoveTheMicrophoneAndEndTheSystemAudio) {
    const std::string source_module =
        pactl({"load-module", "module-remap-source", "source_name=gone_mic", "master=micfeed.monitor"});
    const std::string sink_module = pactl({"load-module", "module-null-sink", "sink_name=gone_spk"});
    // The index is what unload-module needs later, so the test cannot go on without it.
    ASSERT_FALSE(source_module.empty());
    ASSERT_FALSE(sink_module.empty());
    // Set before the captures open, so that both attach to the devices about to vanish.
    pactl({"set-default-source", "gone_mic"});
    pactl({"set-default-sink", "gone_spk"});

    CaptureSink mic;
    auto microphone = capture::open_microphone(mic);
    auto system = system_audio::build_stream();
    // The defaults go back while both captures still run. The microphone then has vmic to move to
    // when gone_mic is unloaded, and a failed assertion below leaves the defaults in order.
    pactl({"set-default-source", "vmic"});
    pactl({"set-default-sink", "spk"});
    ASSERT_TRUE(microphone) << microphone.error();
    ASSERT_TRUE(system) << system.error();

    pactl({"unload-module", source_module});
    pactl({"unload-module", sink_module});
    const auto until = std::chrono::steady_clock::now() + 5s;
    // The server reports the loss some time after the unload, so the sink is polled for up to 5 s.
    while (!system->sink->stop_error() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(system->sink->stop_error().has_value());
    // A server stop is not a read or format problem.
    EXPECT_EQ(system->error(), std::nullopt);

    (void)mic.take();
    // The take before this throws away samples from the old source, so data found now shows that
    // the stream went on after the move.
    EXPECT_FALSE(first_data([&] { return mic.take(); }).empty());
    EXPECT_EQ(microphone->error(), std::nullopt);
    std::move(*microphone).stop();
}

} // namespace
} // namespace norvalesk::gate
