#pragma once

#include "support/result.hpp"

#include <span>
#include <string>
#include <string_view>

namespace norvalesk::app {

// Whether `--automation` may turn on the engine's automation, which lets a WebDriver client drive
// the signed-in windows: test builds accept it, a release build refuses it.
enum class AutomationPolicy { Accepted, Refused };

inline constexpr std::string_view automation_refused_text =
    "--automation is not available in a release build: it would let a WebDriver client drive the signed-in session";

// This build's policy, fixed when it was configured.
[[nodiscard]] AutomationPolicy build_automation_policy();

// Whether the arguments ask for automation; under a refusing policy, asking is the error.
[[nodiscard]] Result<bool> automation_requested(std::span<const std::string> arguments, AutomationPolicy policy);

} // namespace norvalesk::app
