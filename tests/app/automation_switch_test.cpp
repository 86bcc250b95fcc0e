/*
 * Checks how the automation switch is read from the arguments and then allowed or refused by a
 * build's policy. A table runs both policies with and without the switch and compares either the
 * returned value or the refusal text.
 */
#include "app/automation_switch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace norvalesk::app {
namespace {

TEST(AutomationSwitch, AReleaseRefusesTheSwitchAndATestBuildTakesIt) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        AutomationPolicy policy;
        std::optional<bool> requested; // none: refused
    };
    // Only the exact text counts as asking: the second row has `--automation=1` and a bare
    // `automation`, and neither does.
    const std::vector<Case> cases{
        {"a test build asked", {"norvalesk", "--automation"}, AutomationPolicy::Accepted, true},
        {"a test build not asked", {"norvalesk", "--automation=1", "automation"}, AutomationPolicy::Accepted, false},
        {"a release asked", {"norvalesk", "--other", "--automation"}, AutomationPolicy::Refused, std::nullopt},
        {"a release not asked", {"norvalesk"}, AutomationPolicy::Refused, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto requested = automation_requested(c.arguments, c.policy);
        // This tests presence, not the value: an optional holding false still means success, with
        // the switch off.
        if (c.requested) {
            ASSERT_TRUE(requested.has_value()) << requested.error();
            EXPECT_EQ(*requested, *c.requested);
        } else {
            ASSERT_FALSE(requested.has_value());
            EXPECT_EQ(requested.error(), automation_refused_text);
        }
    }
}

TEST(AutomationSwitch, ThisTestBuildKeepsIt) { EXPECT_EQ(build_automation_policy(), AutomationPolicy::Accepted); }

} // namespace
} // namespace norvalesk::app
