#pragma once

#include "meetings/meetings_state.hpp"
#include "meetings/recorder.hpp"
#include "meetings/records.hpp"
#include "shell/application.hpp"
#include "support/result.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace norvalesk::meetings {

inline constexpr std::string_view stop_timeout_text =
    "o gravador não encerrou a tempo; a gravação continua finalizando em segundo plano";

// How `meetings_stop` waits for the recorder; tests replace the clock and the sleep.
struct StopWait {
    std::chrono::milliseconds limit{30'000};
    std::chrono::milliseconds poll{50};
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds pause) {
        std::this_thread::sleep_for(pause);
    };
};

// A new lower-case hyphenated version-4 UUID.
[[nodiscard]] std::string new_meeting_id();

// Starts a recording on the machine's devices.
[[nodiscard]] Result<MeetingRecord> meetings_start(shell::Application& app, MeetingsState& state,
                                                   const std::optional<std::string>& title);
[[nodiscard]] Result<MeetingRecord> meetings_start(shell::Application& app, MeetingsState& state,
                                                   const std::optional<std::string>& title,
                                                   std::shared_ptr<recorder::RecorderDevices> devices);

// Asks the recording to end and waits for it; no value when none runs.
[[nodiscard]] Result<std::optional<MeetingRecord>> meetings_stop(MeetingsState& state);
[[nodiscard]] Result<std::optional<MeetingRecord>> meetings_stop(MeetingsState& state, const StopWait& wait);

} // namespace norvalesk::meetings
