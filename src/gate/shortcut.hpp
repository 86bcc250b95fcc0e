#pragma once

#include "gate/record.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace norvalesk::shell {
class Application;
class GlobalShortcuts;
} // namespace norvalesk::shell

namespace norvalesk::gate::shortcut {

inline constexpr std::string_view accelerator = "CmdOrCtrl+Shift+Y";
// How the combination is named to the lawyer on this desktop.
inline constexpr std::string_view accelerator_text = "Ctrl+Shift+Y";
inline constexpr std::chrono::milliseconds wait_limit{30000};
// Test builds let tests shorten the wait (never lengthen it) with this variable, in
// milliseconds; a release build reads it not at all.
inline constexpr const char* test_wait_variable = "NORVALESK_TEST_SHORTCUT_WAIT_MS";

// The wait a probe uses in this build: the limit, or a shorter one a test asked for.
[[nodiscard]] std::chrono::milliseconds configured_wait();
// The wait in seconds as the lawyer reads it: "30", "0,5", "1,25".
[[nodiscard]] std::string seconds_text(std::chrono::milliseconds wait);

// Holds the combination while it waits for one press, then lets it go.
[[nodiscard]] ProbeResult run(shell::GlobalShortcuts& shortcuts, std::chrono::milliseconds wait);
// The same on the shell's component; blocks its thread for up to the wait limit.
[[nodiscard]] ProbeResult run(shell::Application& app);

} // namespace norvalesk::gate::shortcut
