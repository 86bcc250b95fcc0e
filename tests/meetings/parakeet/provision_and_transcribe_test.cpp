// The speech model from download to transcript: the model manager fetches the generated graphs
// from the stand-in hub, and a recording over fake devices is transcribed by the engine that
// engine selection loads from that folder, with the development engine switch unset.

#include "meetings/model_manager.hpp"

#include "fakes/fake_application.hpp"
#include "fakes/scoped_env.hpp"
#include "meetings/engine_selection.hpp"
#include "meetings/hub_provisioning.hpp"
#include "meetings/parakeet/parakeet_model.hpp"
#include "meetings/parakeet/test_graphs.hpp"
#include "meetings/recorder.hpp"
#include "meetings/recorder_fakes.hpp"
#include "meetings/store.hpp"
#include "meetings/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace norvalesk::meetings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using parakeet::testing::graphs;

const ModelPin pin{default_model_pin().repository, "fedcba9876543210fedcba9876543210fedcba98"};
// The snapshot's files in the order the hub lists them.
const std::vector<std::string> snapshot_files = {std::string(parakeet::encoder_file),
                                                 std::string(parakeet::decoder_joint_file),
                                                 std::string(parakeet::preprocessor_file),
                                                 std::string(parakeet::vocabulary_file)};
constexpr std::size_t block_frames = 24000; // one 500 ms block at 48 kHz

std::uint64_t snapshot_size() {
    std::uint64_t total = 0;
    for (const auto& name : snapshot_files) total += fs::file_size(graphs("small") / name);
    return total;
}

// The hub serves the generated "small" graphs as the pinned snapshot, every file with its LFS hash.
Json hub_config(Json faults, Json file_overrides = Json::object()) {
    Json files = Json::array();
    for (const auto& name : snapshot_files) {
        Json file = {{"path", name}, {"source", (graphs("small") / name).string()}};
        if (file_overrides.contains(name)) file.update(file_overrides[name]);
        files.push_back(std::move(file));
    }
    return {{"repo", pin.repository}, {"revision", pin.revision}, {"files", std::move(files)}, {"faults", std::move(faults)}};
}

// Scripted microphone and system audio, with the engine the application itself would choose.
class ScriptedCaptureDevices final : public recorder::RecorderDevices {
public:
    Result<std::unique_ptr<gate::engine::LocalTranscriber>> engine(const fs::path& model_dir) override {
        return m_machine->engine(model_dir);
    }
    Status microphone_access() override { return fake.microphone_access(); }
    Result<std::unique_ptr<recorder::MicrophoneInput>> open_microphone() override { return fake.open_microphone(); }
    Result<std::unique_ptr<recorder::SystemAudioInput>> open_system_audio() override {
        return fake.open_system_audio();
    }
    void wait_block() override { fake.wait_block(); }

    testing::FakeDevices fake;

private:
    std::shared_ptr<recorder::RecorderDevices> m_machine = recorder::system_devices(pin);
};

// 16 kHz test speech at the recording rate: every sample held for three.
std::vector<float> at_recording_rate(const std::vector<float>& samples) {
    std::vector<float> out;
    out.reserve(samples.size() * 3);
    for (const float s : samples) out.insert(out.end(), 3, s);
    return out;
}

class ProvisionAndTranscribe : public testing::HubProvisioningTest {
protected:
    ProvisionAndTranscribe() : HubProvisioningTest(meetings::pin) {}

    // One recording of the scripted blocks through the recorder's own thread, to its end.
    recorder::StartParams params() const {
        return {"m-1", "Audiência", "2026-01-01T00:00:00Z", folder.path() / "audio" / "m-1.wav"};
    }
    ActiveMeeting record(std::vector<testing::ScriptedBlock> blocks) {
        auto opened = MeetingStore::open(folder.path() / "meetings.db");
        EXPECT_TRUE(opened.has_value()) << opened.error();
        if (!opened) return {};
        store = std::shared_ptr<MeetingStore>(std::move(*opened));
        auto devices = std::make_shared<ScriptedCaptureDevices>();
        for (auto& block : blocks) devices->fake.script.push_back(std::move(block));
        // Held until the stop flag is wired, so the recording stops right after the script.
        devices->fake.set_hold(true);
        app.events.clear();
        auto active = recorder::spawn(app, store, params(), manager->model_directory(), devices);
        EXPECT_TRUE(active.has_value()) << active.error();
        if (!active) return {};
        devices->fake.stop_after = active->stop.get();
        devices->fake.set_hold(false);
        for (int i = 0; i < 6000 && !active->over(); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(active->over()) << "the recorder did not end within 60 s";
        return *active;
    }
    std::optional<Json> event(std::string_view name) const {
        for (const auto& [event_name, payload] : app.events)
            if (event_name == name) return payload;
        return std::nullopt;
    }

    // The test process may have the development engine switched on; this test needs it off.
    testing::ScopedEnv dev_engine_unset{engine::dev_engine_variable, std::nullopt};
    std::shared_ptr<MeetingStore> store;
};

TEST_F(ProvisionAndTranscribe, ACutDownloadResumesToReadyAndTheRecordingIsTranscribedOnDevice) {
    const auto& encoder = snapshot_files[0];
    start_hub(hub_config(Json::array({{{"route", "file"}, {"path", encoder}, {"kind", "cut"}, {"afterBytes", 30000},
                                       {"times", 1}}})));
    const std::uint64_t total = snapshot_size();

    // The cut ends the first run in error and keeps what arrived.
    const auto failed = provision_once();
    ASSERT_EQ(failed.state, ModelState::Error);
    EXPECT_TRUE(failed.error->starts_with("a conexão caiu em " + encoder + " (")) << *failed.error;
    EXPECT_EQ(published().front(), (ModelStatus{ModelState::Downloading, 0, 0, std::nullopt}));
    EXPECT_EQ(published().back(), failed);
    EXPECT_EQ(models::inspect(manager->model_directory(), pin).state, ModelState::Absent);
    const fs::path partial = manager->model_directory() / (encoder + ".part");
    const auto held = fs::file_size(partial);
    EXPECT_GT(held, 0u);
    EXPECT_LE(held, 30000u);
    EXPECT_EQ(file_requests_with_status(), (std::vector<std::string>{encoder + " - 200"}));

    // The next run asks only for the rest of the cut file, then fetches the others whole.
    hub->clear_requests();
    const ModelStatus ready{ModelState::Ready, total, total, std::nullopt};
    EXPECT_EQ(provision_once(), ready);
    EXPECT_EQ(file_requests_with_status(),
              (std::vector<std::string>{encoder + " bytes=" + std::to_string(held) + "- 206",
                                        snapshot_files[1] + " - 200", snapshot_files[2] + " - 200",
                                        snapshot_files[3] + " - 200"}));
    EXPECT_EQ(published(), (std::vector<ModelStatus>{{ModelState::Downloading, 0, 0, std::nullopt},
                                                     {ModelState::Downloading, total, total, std::nullopt},
                                                     ready}));
    EXPECT_EQ(models::inspect(manager->model_directory(), pin), ready);
    EXPECT_FALSE(fs::exists(partial));
    for (const auto& name : snapshot_files)
        EXPECT_EQ(testing::read_bytes(manager->model_directory() / name), testing::read_bytes(graphs("small") / name))
            << name;
    const auto manifest = Json::parse(testing::read_bytes(manager->model_directory() / "model.json"));
    ASSERT_EQ(manifest["files"].size(), snapshot_files.size());
    for (const auto& entry : manifest["files"])
        EXPECT_EQ(entry["sha256"], hub->sha256_of(entry["path"])) << entry["path"];

    // Quiet, one block that says "o juiz" into the microphone, then quiet until the utterance closes.
    using parakeet::testing::Word;
    auto spoken = at_recording_rate(parakeet::testing::speak({{Word::O, 1}, {Word::Juiz, 1}}));
    spoken.resize(block_frames, 0.0F);
    std::vector<testing::ScriptedBlock> blocks;
    blocks.push_back({testing::silence(block_frames, 1), testing::silence(block_frames, 2)});
    blocks.push_back({spoken, testing::silence(block_frames, 2)});
    for (int i = 0; i < 3; ++i) blocks.push_back({testing::silence(block_frames, 1), testing::silence(block_frames, 2)});

    const auto active = record(std::move(blocks));
    ASSERT_TRUE(active.finished->load()) << (event("meetings://state") ? event("meetings://state")->dump() : "");
    auto segments = store->get_segments("m-1");
    ASSERT_TRUE(segments.has_value()) << segments.error();
    ASSERT_EQ(segments->size(), 1u);
    const auto& segment = segments->front();
    EXPECT_EQ(segment.engine, "parakeet-ptbr-int8 (VELKARDA, on-device)");
    EXPECT_EQ(segment.text, "o juiz");
    EXPECT_EQ(segment.channel, "mic");
    EXPECT_EQ(segment.t_start_ms, 500);
    EXPECT_EQ(segment.t_end_ms, 1000);
    const auto utterance = event("meetings://utterance");
    ASSERT_TRUE(utterance.has_value());
    EXPECT_EQ((*utterance)["text"], std::string("o juiz"));
    EXPECT_EQ(event("meetings://state"), (Json{{"meetingId", "m-1"}, {"state", "processing"}, {"detail", nullptr}}));
}

TEST_F(ProvisionAndTranscribe, AFileWithAWrongHashLeavesTheModelUnreadyAndTheRecorderRefuses) {
    const auto& decoder = snapshot_files[1];
    const std::string listed(64, 'a');
    start_hub(hub_config(Json::array(), {{decoder, {{"listedSha256", listed}}}}));

    const auto failed = provision_once();
    ASSERT_EQ(failed.state, ModelState::Error);
    EXPECT_EQ(*failed.error, decoder + " não bate com o checksum do LFS (esperado " + listed + ", veio " +
                                 hub->sha256_of(decoder) + ")");
    EXPECT_EQ(published().back(), failed);
    EXPECT_EQ(manager->status(), failed);
    EXPECT_EQ(models::inspect(manager->model_directory(), pin).state, ModelState::Absent);
    EXPECT_FALSE(fs::exists(manager->model_directory() / decoder));
    EXPECT_FALSE(fs::exists(manager->model_directory() / (decoder + ".part")));
    EXPECT_FALSE(fs::exists(manager->model_directory() / "model.json"));
    EXPECT_EQ(file_requests_with_status(), (std::vector<std::string>{snapshot_files[0] + " - 200", decoder + " - 200"}));

    // Without the model and without the development switch no engine is had: the recording fails.
    const auto active = record({{testing::tone(block_frames, 1), testing::silence(block_frames, 2)}});
    EXPECT_TRUE(active.failed->load());
    EXPECT_EQ(event("meetings://state"), (Json{{"meetingId", "m-1"},
                                               {"state", "error"},
                                               {"detail", std::string(engine::engine_unavailable_text)}}));
    auto meeting = store->get_meeting("m-1");
    ASSERT_TRUE(meeting.has_value() && meeting->has_value());
    EXPECT_EQ((*meeting)->status, "error");
    auto segments = store->get_segments("m-1");
    ASSERT_TRUE(segments.has_value());
    EXPECT_TRUE(segments->empty());
}

} // namespace
} // namespace norvalesk::meetings
