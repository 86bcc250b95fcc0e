#pragma once

#include "gate/record.hpp"

#include <chrono>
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
// Tests may shorten the wait (never lengthen it) with this variable, in milliseconds.
inline constexpr const char* test_wait_variable = "NORVALESK_TEST_SHORTCUT_WAIT_MS";

// Holds the combination while it waits for one press, then lets it go.
[[nodiscard]] ProbeResult run(shell::GlobalShortcuts& shortcuts, std::chrono::milliseconds wait);
// The same on the shell's component; blocks its thread for up to the wait limit.
[[nodiscard]] ProbeResult run(shell::Application& app);

} // namespace norvalesk::gate::shortcut
