// The recorder's work per 500 ms block at 48 kHz stereo on both sides, with the scripted engine:
// drain, downmix, write the WAV, levels, tracker, partials and utterances. The pause between
// blocks is left out, so the time per block is the CPU the recorder takes from one core.
#include "meetings/recorder.hpp"
#include "meetings/scripted_engine.hpp"

#include "fakes/fake_application.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace norvalesk;
using namespace norvalesk::meetings;

// Half a second at 48,000 frames a second; wait_block counts its turns and pauses in these blocks.
constexpr std::size_t frames_per_block = 24000;
constexpr int blocks = 240; // two minutes

// Interleaved stereo with the same sample in both channels, hence two floats per frame: 48,000 for
// one block. The sine restarts at zero on each call.
std::vector<float> stereo_tone(float amplitude) {
    std::vector<float> out(frames_per_block * 2);
    for (std::size_t i = 0; i < frames_per_block; ++i)
        out[2 * i] = out[2 * i + 1] = amplitude * static_cast<float>(std::sin(0.0576 * static_cast<double>(i)));
    return out;
}

// Hands the recorder whatever wait_block last put in pending. Taking it leaves pending empty, so a
// second take before the next block returns no samples.
struct Mic final : recorder::MicrophoneInput {
    gate::capture::CaptureInfo m_info{"bench", "f32", 48000, 2};
    std::vector<float> pending;
    const gate::capture::CaptureInfo& info() const override { return m_info; }
    std::vector<float> take() override { return std::exchange(pending, {}); }
    std::optional<std::string> error() const override { return std::nullopt; }
    void stop() override {}
};

struct System final : recorder::SystemAudioInput {
    std::vector<float> pending;
    std::vector<float> take() override { return std::exchange(pending, {}); }
    std::optional<gate::system_audio::DeliveredFormat> format() const override {
        return gate::system_audio::DeliveredFormat{48000, 2, true};
    }
    std::optional<std::string> error() const override { return std::nullopt; }
    void stop() override {}
};

// Speech on alternating sides in 4 s turns with 2 s pauses, both sides always delivering.
class BenchDevices final : public recorder::RecorderDevices {
public:
    // Keeps a reference to the flag, which must outlive this object; the benchmark declares the
    // flag first for that reason.
    explicit BenchDevices(std::atomic<bool>& stop) : m_stop(stop) {}
    Result<std::unique_ptr<gate::engine::LocalTranscriber>> engine(const std::filesystem::path&) override {
        return std::make_unique<scripted::ScriptedEngine>();
    }
    Status microphone_access() override { return {}; }
    // The recorder owns the input; the raw pointer kept here only lets wait_block fill it. Both
    // inputs must therefore be open, and still alive, whenever wait_block runs.
    Result<std::unique_ptr<recorder::MicrophoneInput>> open_microphone() override {
        auto made = std::make_unique<Mic>();
        m_mic = made.get();
        return made;
    }
    Result<std::unique_ptr<recorder::SystemAudioInput>> open_system_audio() override {
        auto made = std::make_unique<System>();
        m_system = made.get();
        return made;
    }
    // Returns without sleeping: it replaces both sides' samples with the next block, which is how
    // the pause is left out.
    void wait_block() override {
        // Twelve blocks make one 6 s turn: phases 0 to 7 speak, 8 to 11 pause. Blocks 0 to 7 are
        // the microphone's, 12 to 19 the system's, so 240 blocks hold ten turns a side.
        const int phase = m_block % 12;
        const bool speaking = phase < 8;
        const bool mic_turn = (m_block / 12) % 2 == 0;
        m_mic->pending = stereo_tone(speaking && mic_turn ? 0.3F : 0.001F);
        m_system->pending = stereo_tone(speaking && !mic_turn ? 0.3F : 0.001F);
        // The flag goes up once the last block is already in place, on call 240.
        if (++m_block == blocks) m_stop.store(true);
    }

private:
    std::atomic<bool>& m_stop;
    Mic* m_mic = nullptr;
    System* m_system = nullptr;
    int m_block = 0;
};

// One iteration is a whole recording of 240 blocks, so the milliseconds reported per iteration
// cover two minutes of audio, not a single block.
void BM_RecorderBlock(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "norvalesk-recorder-bench";
    std::filesystem::create_directories(folder);
    auto store = std::shared_ptr<MeetingStore>(*MeetingStore::open(folder / "meetings.db"));
    norvalesk::testing::FakeApplication app;
    int n = 0;
    for (auto _ : state) {
        // The counter gives each iteration its own meeting id in the shared store, while the WAV
        // path stays the same.
        recorder::StartParams params{"bench-" + std::to_string(n++), "", "2026-01-01T00:00:00Z", folder / "bench.wav"};
        if (!store->create_meeting({params.id, "", "recorded", params.started_at, params.audio_path.string(), "", {}}))
            state.SkipWithError("no row");
        std::atomic<bool> stop = false;
        BenchDevices devices(stop);
        scripted::ScriptedEngine engine;
        if (!recorder::record(app, *store, params, engine, stop, devices)) state.SkipWithError("recording failed");
        // Emptying the collected events stays out of the timing, and keeps them from piling up
        // over the iterations.
        state.PauseTiming();
        app.events.clear();
        state.ResumeTiming();
    }
    // Items are blocks. For the percentage below, 240 blocks times 0.005 is 1.2; the rate divides
    // that by the CPU seconds and the inversion turns it over, so 0.6 s gives 0.6 / 1.2 = 0.5
    // percent, the same as 0.6 s out of 120 s.
    state.SetItemsProcessed(state.iterations() * blocks);
    // Percent of one core: the CPU time of one block against its 500 ms period.
    state.counters["core_percent"] = benchmark::Counter(static_cast<double>(state.iterations() * blocks) * 0.005,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecorderBlock)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
