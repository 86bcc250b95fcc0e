// The services every channel's executor acts through, and the desktop opener behind them.
#include "gate/computer/channel.hpp"

#include "fake_desktop.hpp"

#include <gtest/gtest.h>

namespace norvalesk::gate::computer::channel {
namespace {

TEST(DesktopOpener, ADesktopThatCouldNotBeOpenedIsTriedAgainAtTheNextStart) {
    auto backend = std::make_shared<testing::FakeBackend>();
    auto ax = std::make_shared<testing::FakeAccessibility>();
    int calls = 0;
    ServiceRegistry registry(std::make_shared<testing::FakeLane>());
    registry.install_desktop_opener([&]() -> Services {
        // The first start finds no display; the second one does.
        if (++calls == 1) return {};
        return {backend, ax, nullptr};
    });

    auto first = registry.installed();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(first.backend->screen_access_granted());
    EXPECT_FALSE(first.ax->trusted());
    ASSERT_TRUE(first.lane);

    auto second = registry.installed();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(second.backend, backend);
    EXPECT_EQ(second.ax, ax);
    EXPECT_EQ(second.lane, first.lane) << "the browser bridge stays as it was";

    // Once opened, the desktop is kept: later starts do not open it again.
    auto third = registry.installed();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(third.backend, backend);
}

} // namespace
} // namespace norvalesk::gate::computer::channel
