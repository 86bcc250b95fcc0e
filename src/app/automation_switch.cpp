/*
 * Settles at compile time whether the build accepts automation, then checks the command line
 * against that policy.
 */
#include "app/automation_switch.hpp"

#include <algorithm>

namespace norvalesk::app {

AutomationPolicy build_automation_policy() {
#if defined(NORVALESK_REFUSE_AUTOMATION) && NORVALESK_REFUSE_AUTOMATION
    return AutomationPolicy::Refused;
#else
    return AutomationPolicy::Accepted;
#endif
}

Result<bool> automation_requested(std::span<const std::string> arguments, AutomationPolicy policy) {
    // Only the exact argument counts; "--automation=1" does not match.
    bool asked = std::ranges::find(arguments, std::string_view("--automation")) != arguments.end();
    if (asked && policy == AutomationPolicy::Refused) return failure(std::string(automation_refused_text));
    return asked;
}

} // namespace norvalesk::app
