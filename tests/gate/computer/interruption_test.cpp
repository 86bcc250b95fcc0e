// What stops a running action in one window: a reason raised for every action, or grants that
// arrived while it ran and no longer hold its window.
#include "gate/computer/interruption.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

namespace norvalesk::gate::computer {
namespace {

TEST(ActionInterruptTest, GrantsNarrowToTheWindowsTheyAllHold) {
    struct Case {
        const char* what;
        std::vector<std::set<std::int64_t>> grants;
        std::optional<Interruption> for_window_1;
        std::optional<Interruption> for_window_2;
    };
    const Case cases[] = {
        {"no grant", {}, std::nullopt, std::nullopt},
        {"a grant of both", {{1, 2}}, std::nullopt, std::nullopt},
        {"a grant of the other window", {{2}}, Interruption::Narrowed, std::nullopt},
        {"a grant of nothing", {{}}, Interruption::Narrowed, Interruption::Narrowed},
        // A later wider grant does not give back what an earlier one took away in between.
        {"narrowed, then widened", {{2}, {1, 2}}, Interruption::Narrowed, std::nullopt},
        {"two grants without a common window", {{1}, {2}}, Interruption::Narrowed, Interruption::Narrowed},
    };
    for (const auto& c : cases) {
        ActionInterrupt interrupt;
        for (const auto& grant : c.grants) interrupt.narrow(grant);
        EXPECT_EQ(interrupt.raised_for(1), c.for_window_1) << c.what;
        EXPECT_EQ(interrupt.raised_for(2), c.for_window_2) << c.what;
        EXPECT_EQ(interrupt.raised(), std::nullopt) << c.what << ": a grant stops no action elsewhere";
    }
}

TEST(ActionInterruptTest, ARaisedReasonComesBeforeANarrowedGrant) {
    ActionInterrupt interrupt;
    interrupt.narrow({2});
    interrupt.raise(Interruption::Paused);
    interrupt.raise(Interruption::Stopped); // the first reason is kept
    EXPECT_EQ(interrupt.raised_for(1), Interruption::Paused);
    EXPECT_EQ(interrupt.raised_for(2), Interruption::Paused);
}

} // namespace
} // namespace norvalesk::gate::computer
