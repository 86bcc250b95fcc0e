#pragma once

#include "meetings/recorder.hpp"
#include "meetings/scripted_engine.hpp"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace norvalesk::testing {

// One 500 ms block of scripted audio: what each device delivers before the block runs.
struct ScriptedBlock {
    std::vector<float> mic;    // interleaved at the microphone's rate and channels
    std::vector<float> system; // interleaved at the system format
};

inline std::vector<float> tone(std::size_t frames, std::uint16_t channels, float amplitude = 0.3F) {
    std::vector<float> out;
    out.reserve(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::uint16_t c = 0; c < channels; ++c)
            out.push_back(amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * static_cast<double>(i) / 48000.0)));
    return out;
}

inline std::vector<float> silence(std::size_t frames, std::uint16_t channels) {
    return std::vector<float>(frames * channels, 0.0F);
}

struct FakeMicrophone final : meetings::recorder::MicrophoneInput {
    gate::capture::CaptureInfo m_info{"Microfone de teste", "f32", 48000, 1};
    std::mutex mutex;
    std::vector<float> pending;
    std::optional<std::string> runtime_error;
    // The recorder destroys the microphone when it ends, so its stop is noted in the devices.
    std::atomic<bool>* stopped = nullptr;

    const gate::capture::CaptureInfo& info() const override { return m_info; }
    std::vector<float> take() override {
        std::scoped_lock lock(mutex);
        return std::exchange(pending, {});
    }
    std::optional<std::string> error() const override { return runtime_error; }
    void stop() override {
        if (stopped) *stopped = true;
    }
};

struct FakeSystemAudio final : meetings::recorder::SystemAudioInput {
    std::mutex mutex;
    std::vector<float> pending;
    std::optional<gate::system_audio::DeliveredFormat> delivered = gate::system_audio::DeliveredFormat{48000, 2, true};

    std::vector<float> take() override {
        std::scoped_lock lock(mutex);
        return std::exchange(pending, {});
    }
    std::optional<gate::system_audio::DeliveredFormat> format() const override { return delivered; }
    std::optional<std::string> error() const override { return std::nullopt; }
    void stop() override {}
};

// Plays a script into fake devices, one block per wait. After the script it sets `stop_after`
// when given, else keeps waiting on nothing (empty blocks) until the recording is stopped.
class FakeDevices final : public meetings::recorder::RecorderDevices {
public:
    std::deque<ScriptedBlock> script;
    std::optional<std::string> engine_failure;
    // When set, the engine the recording uses instead of the scripted one.
    std::function<std::unique_ptr<gate::engine::LocalTranscriber>()> make_engine;
    std::optional<std::string> access_failure;
    std::optional<std::string> microphone_failure;
    bool system_available = true;
    std::atomic<bool>* stop_after = nullptr;
    std::vector<float> mic_before_start; // what the microphone holds when it opens
    std::atomic<bool> script_done = false;
    // While held, a wait does not return: a recorder that does not end.
    std::mutex hold_mutex;
    std::condition_variable hold_changed;
    bool hold = false;

    FakeMicrophone* mic = nullptr; // only while the recording runs
    std::atomic<bool> mic_stopped = false;
    FakeSystemAudio* system = nullptr;

    Result<std::unique_ptr<gate::engine::LocalTranscriber>> engine(const std::filesystem::path&) override {
        if (engine_failure) return failure(*engine_failure);
        if (make_engine) return make_engine();
        return std::make_unique<meetings::scripted::ScriptedEngine>();
    }
    Status microphone_access() override {
        if (access_failure) return failure(*access_failure);
        return {};
    }
    Result<std::unique_ptr<meetings::recorder::MicrophoneInput>> open_microphone() override {
        if (microphone_failure) return failure(*microphone_failure);
        auto made = std::make_unique<FakeMicrophone>();
        made->pending = mic_before_start;
        made->stopped = &mic_stopped;
        mic = made.get();
        return made;
    }
    Result<std::unique_ptr<meetings::recorder::SystemAudioInput>> open_system_audio() override {
        if (!system_available) return failure(std::string("sem áudio do sistema"));
        auto made = std::make_unique<FakeSystemAudio>();
        system = made.get();
        return made;
    }
    void wait_block() override {
        {
            std::unique_lock lock(hold_mutex);
            hold_changed.wait(lock, [&] { return !hold; });
        }
        if (script.empty()) {
            script_done = true;
            if (stop_after) stop_after->store(true);
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        ScriptedBlock block = std::move(script.front());
        script.pop_front();
        {
            std::scoped_lock lock(mic->mutex);
            mic->pending.insert(mic->pending.end(), block.mic.begin(), block.mic.end());
        }
        if (system) {
            std::scoped_lock lock(system->mutex);
            system->pending.insert(system->pending.end(), block.system.begin(), block.system.end());
        }
        if (script.empty()) {
            script_done = true;
            if (stop_after) stop_after->store(true);
        }
    }
    void set_hold(bool value) {
        {
            std::scoped_lock lock(hold_mutex);
            hold = value;
        }
        hold_changed.notify_all();
    }
};

} // namespace norvalesk::testing
