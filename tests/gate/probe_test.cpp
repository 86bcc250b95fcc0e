/*
 * Runs the microphone and transcription probes from start to finish against a fake device, without
 * sound hardware. FakeMicrophone hands out a source whose session owns a FeedingStream; that
 * stream pushes blocks from its own thread and one last block as it closes. The probes write into
 * a temporary store, and the tests compare the saved audio and evidence with the number of blocks
 * pushed. Partial results are collected through a callback, and their latency figures and JSON
 * form are tested separately.
 */
#include "gate/audio_probes.hpp"
#include "gate/stand_in_engine.hpp"
#include "gate/transcription.hpp"

#include "fakes/fake_application.hpp"
#include "fakes/scoped_env.hpp"
#include "fakes/temp_folder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace norvalesk::gate {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A device that delivers `block` samples of 0.5 every 10 ms from its own thread until closed,
// the way a sound server's callback thread does, and hands over what it still buffered as it closes.
class FeedingStream final : public capture::InputStream {
public:
    // The counters are references into FakeMicrophone, which must outlive the stream. m_sink takes
    // its copy before the body moves the parameter into the thread, because the destructor needs a
    // sink of its own.
    FeedingStream(CaptureSink sink, std::size_t block, std::atomic<int>& open, std::atomic<int>& pushed)
        : m_open(open), m_pushed(pushed), m_sink(sink), m_block(block) {
        ++m_open;
        // As a device does: one 10 ms block per 10 ms of wall time, caught up after a late wake-up,
        // so a loaded machine does not shorten what arrives.
        m_thread = std::jthread([sink = std::move(sink), block, &pushed](std::stop_token stop) {
            // The first block is due at once. If the thread wakes 35 ms after that, the inner loop
            // pushes the blocks due at 0, 10, 20 and 30 ms and then sleeps until 40.
            auto due = std::chrono::steady_clock::now();
            while (!stop.stop_requested()) {
                for (; due <= std::chrono::steady_clock::now(); due += 10ms) {
                    // A silent device still moves the due time forward; without that the inner
                    // loop would never end.
                    if (block == 0) continue;
                    sink.push_all(std::vector<float>(block, 0.5F));
                    ++pushed;
                }
                std::this_thread::sleep_until(due);
            }
        });
    }
    ~FeedingStream() override {
        // Assigning an empty jthread asks the old one to stop and joins it, so the block pushed
        // below is certain to be the last.
        m_thread = {};
        if (m_block > 0) {
            m_sink.push_all(std::vector<float>(m_block, 0.5F));
            ++m_pushed;
        }
        // Lowered after the last push, so a count of zero means the device has delivered
        // everything.
        --m_open;
    }
    Status start() override { return {}; }

private:
    std::atomic<int>& m_open;
    std::atomic<int>& m_pushed;
    CaptureSink m_sink;
    std::size_t m_block;
    std::jthread m_thread;
};

struct FakeMicrophone {
    std::size_t block = 160; // 10 ms at 16 kHz
    // Shared with the session, so a test can note an error beforehand and have the probe find it
    // as a run-time failure.
    std::shared_ptr<capture::ErrorSlot> errors = std::make_shared<capture::ErrorSlot>();
    std::atomic<int> open_streams = 0;
    std::atomic<int> pushed_blocks = 0;
    Status access = {};

    // Both callbacks capture this, so the fake must stay in place for as long as the source is
    // used.
    MicrophoneSource source() {
        return {[this] { return access; },
                [this](CaptureSink sink) -> Result<capture::CaptureSession> {
                    return capture::CaptureSession({"Microfone falso", "i16", 16000, 1},
                                                   std::make_unique<FeedingStream>(sink, block, open_streams, pushed_blocks), errors);
                }};
    }
};

class ProbeStore : public ::testing::Test {
protected:
    // Order matters: the store path needs the folder, and the setting needs the path. Destruction
    // runs the other way, so the setting goes before the folder.
    norvalesk::testing::TempFolder m_folder;
    fs::path m_store = m_folder.path() / "probes";
    norvalesk::testing::ScopedEnv m_store_setting{"NORVALESK_GATE_AUDIO_DIR", m_store.string()};
};

TEST_F(ProbeStore, MicrophoneProbeKeepsWhatArrivedAfterClosingTheDevice) {
    FakeMicrophone microphone;
    const auto kept = microphone::run(microphone.source(), 300ms);
    // Once the stream is closed, pushed_blocks no longer changes and can be compared with the
    // recording below.
    EXPECT_EQ(microphone.open_streams, 0);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_TRUE(kept->evidence.starts_with("microfone: Microfone falso · 16000 Hz · 1 canal(is) · formato entregue i16 · "))
        << kept->evidence;
    // Every sample is 0.5, so peak and RMS are equal: 20 × log10(0.5) is about -6.0 dB.
    EXPECT_NE(kept->evidence.find("pico -6.0 dBFS · RMS -6.0 dBFS · áudio local em "), std::string::npos);
    ASSERT_TRUE(kept->audio);
    // Every block that arrived is in the recording, the one the device gave while closing too
    // (how many arrive depends on the machine's load, not on the probe).
    EXPECT_GE(microphone.pushed_blocks.load(), 2);
    // One block is 160 samples at 16000 Hz, or 10 ms. Losing the closing block would make the
    // recording 10 ms too short.
    EXPECT_EQ(kept->audio->duration_ms, 10U * static_cast<unsigned>(microphone.pushed_blocks.load()));
}

TEST_F(ProbeStore, MicrophoneProbeFailuresAreItsTexts) {
    FakeMicrophone refused;
    refused.access = failure(std::string("acesso negado"));
    EXPECT_EQ(microphone::run(refused.source(), 10ms).error(), "acesso negado");

    FakeMicrophone broken;
    broken.errors->note("dispositivo sumiu");
    // The first error is the one reported; a later one must not replace it.
    broken.errors->note("segundo erro");
    EXPECT_EQ(microphone::run(broken.source(), 10ms).error(), "a captura falhou em execução: dispositivo sumiu");
    EXPECT_FALSE(fs::exists(m_store)) << "a failed capture kept audio";
}

TEST(TranscriptionLatencies, MinimumUpperMedianMaximum) {
    struct Case {
        std::vector<std::uint64_t> latencies;
        std::uint64_t min, median, max;
    };
    // The input need not be sorted. With an even count the higher of the two middle values is
    // taken: 1, 2, 3, 4 gives 3.
    for (const auto& c : {Case{{3, 1, 4, 2}, 1, 3, 4}, Case{{7}, 7, 7, 7}, Case{{5, 9, 1}, 1, 5, 9}}) {
        const auto figures = transcription::summarise(c.latencies);
        EXPECT_EQ(figures.min, c.min);
        EXPECT_EQ(figures.median, c.median);
        EXPECT_EQ(figures.max, c.max);
    }
}

// Counts what reaches it.
class CountingEngine final : public engine::LocalTranscriber {
public:
    // The engine is handed over to the probe, so the count lives in the test, where it can be read
    // after the run.
    explicit CountingEngine(std::size_t& heard) : m_heard(heard) {}
    std::string_view name() const override { return "contador"; }
    std::string transcribe_window(std::span<const float> samples, std::uint32_t) override {
        m_heard += samples.size();
        return std::to_string(samples.size());
    }

private:
    std::size_t& m_heard;
};

TEST_F(ProbeStore, TranscriptionProbeAnnouncesEachWindowAndKeepsTheWholeRecording) {
    FakeMicrophone microphone;
    // The callback may run on a thread other than the test's, so the list is guarded while the
    // probe is running.
    std::mutex mutex;
    std::vector<transcription::PartialResult> partials;
    transcription::Setup setup;
    setup.microphone = microphone.source();
    setup.engine = std::make_unique<engine::StandInEngine>();
    setup.emit = [&](const transcription::PartialResult& partial) {
        std::scoped_lock lock(mutex);
        partials.push_back(partial);
    };
    setup.length = 600ms;
    setup.window = 100ms;
    const auto kept = transcription::run(std::move(setup));
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(microphone.open_streams, 0);

    // 600 ms in windows of 100 ms makes about 6; the bounds leave room for a loaded machine.
    ASSERT_GE(partials.size(), 4U);
    ASSERT_LE(partials.size(), 8U);
    for (std::size_t i = 0; i < partials.size(); ++i) {
        EXPECT_EQ(partials[i].index, i + 1);
        EXPECT_TRUE(partials[i].text.starts_with("parcial " + std::to_string(i + 1) + " · ")) << partials[i].text;
        EXPECT_GT(partials[i].window_closed_at_ms, 1'700'000'000'000U);
    }
    // The latency varies from run to run, so the comparison stops after the 23 characters that
    // come before its value.
    EXPECT_EQ(dump_compact(partials[0].to_json()).substr(0, 23), R"({"index":1,"latencyMs":)");
    // The number of windows in the evidence must match the number of partials actually emitted.
    EXPECT_NE(kept->evidence.find(" · motor local substituto: segmentador de energia (substituto local, descartável) · " +
                                  std::to_string(partials.size()) +
                                  " janelas de 100 ms · latência medida da janela fechada até o evento sair para o "
                                  "webview          (motor + entrega do evento; o tempo até a tela é medido pelo "
                                  "painel ao receber) — min/p50/máx: "),
              std::string::npos)
        << kept->evidence;
    EXPECT_TRUE(kept->evidence.starts_with("microfone em fluxo: Microfone falso · ")) << kept->evidence;
    ASSERT_TRUE(kept->audio);
    EXPECT_TRUE(kept->audio->file_name.ends_with("-transcription.wav"));
}

TEST(TranscriptionPartial, ReachesThePagesWithItsKeysInTheRecordsOrder) {
    norvalesk::testing::FakeApplication app;
    // The values are index, latency in ms, closing time in ms and text, in the order the JSON keys
    // must appear.
    transcription::announce(app, {3, 7, 1'700'000'000'123, "parcial 3 · 0,5 s de áudio"});
    ASSERT_EQ(app.events.size(), 1U);
    EXPECT_EQ(app.events[0].first, "gate://transcription/partial");
    EXPECT_EQ(dump_compact(app.events[0].second),
              R"({"index":3,"latencyMs":7,"windowClosedAtMs":1700000000123,"text":"parcial 3 · 0,5 s de áudio"})");
}

TEST_F(ProbeStore, TranscriptionProbeKeepsTheTailThatArrivesAsTheDeviceCloses) {
    FakeMicrophone microphone;
    std::size_t heard = 0;
    transcription::Setup setup;
    setup.microphone = microphone.source();
    // No emit callback is set here; the probe has to work without one.
    setup.engine = std::make_unique<CountingEngine>(heard);
    setup.length = 200ms;
    setup.window = 50ms;
    const auto kept = transcription::run(std::move(setup));
    ASSERT_TRUE(kept) << kept.error();
    ASSERT_GT(heard, 0U);
    // The last block, delivered at close, is in the file but in no window.
    EXPECT_GE(fs::file_size(kept->audio->wav_path), 68 + (heard + microphone.block) * 4);
    EXPECT_NE(kept->evidence.find(" · motor local substituto: contador · "), std::string::npos) << kept->evidence;
}

TEST_F(ProbeStore, TranscriptionProbeFailsWhenNoWindowOrOnARunTimeError) {
    FakeMicrophone silent;
    // The device opens normally but delivers nothing, so no window can fill.
    silent.block = 0;
    transcription::Setup setup;
    setup.microphone = silent.source();
    setup.engine = std::make_unique<engine::StandInEngine>();
    int events = 0;
    setup.emit = [&](const transcription::PartialResult&) { ++events; };
    setup.length = 200ms;
    setup.window = 50ms;
    EXPECT_EQ(transcription::run(std::move(setup)).error(), "nenhuma janela de áudio chegou ao motor local");
    EXPECT_EQ(events, 0);

    FakeMicrophone failing;
    failing.errors->note("estouro");
    transcription::Setup broken;
    broken.microphone = failing.source();
    broken.engine = std::make_unique<engine::StandInEngine>();
    broken.emit = [&](const transcription::PartialResult&) { ++events; };
    broken.length = 200ms;
    broken.window = 50ms;
    EXPECT_EQ(transcription::run(std::move(broken)).error(), "a captura falhou em execução: estouro");
    // The counter was still 0 after the silent run, so these events come from the failing one. A
    // noted error does not stop the windows; it decides the result at the end.
    EXPECT_GT(events, 0) << "events were sent before the failure was decided";
    EXPECT_EQ(failing.open_streams, 0);
}

} // namespace
} // namespace norvalesk::gate
