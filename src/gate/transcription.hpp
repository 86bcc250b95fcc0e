#pragma once

#include "gate/audio_probes.hpp"
#include "gate/record.hpp"
#include "gate/transcriber.hpp"
#include "support/json.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace norvalesk::shell {
class Application;
}

namespace norvalesk::gate::transcription {

inline constexpr std::string_view partial_event = "gate://transcription/partial";
inline constexpr std::chrono::milliseconds window_length{500};
inline constexpr std::chrono::milliseconds run_length{6000};

struct PartialResult {
    std::uint32_t index = 0;
    std::uint64_t latency_ms = 0;
    std::uint64_t window_closed_at_ms = 0;
    std::string text;

    [[nodiscard]] OrderedJson to_json() const;
};

struct Latencies {
    std::uint64_t min = 0;
    std::uint64_t median = 0;
    std::uint64_t max = 0;
};

// Emits the partial to every window as the record writes it; a failure to emit is ignored.
void announce(shell::Application& app, const PartialResult& partial);

// Minimum, the upper middle value, maximum; all zero for no entries.
[[nodiscard]] Latencies summarise(std::vector<std::uint64_t> latencies);

struct Setup {
    MicrophoneSource microphone;
    // Tests count what the engine hears; the probe itself always runs the stand-in engine.
    std::unique_ptr<engine::LocalTranscriber> engine;
    std::function<void(const PartialResult&)> emit;
    std::chrono::milliseconds length = run_length;
    std::chrono::milliseconds window = window_length;
};

// Streams the microphone through the engine window by window, announcing each partial, then
// keeps the whole recording like the microphone probe.
[[nodiscard]] ProbeResult run(Setup setup);

// The same on this machine's microphone with the stand-in engine, whatever speech model is
// installed, emitting to every window of the application.
[[nodiscard]] ProbeResult run(shell::Application& app);

} // namespace norvalesk::gate::transcription
