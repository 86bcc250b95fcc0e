// The services every channel's executor acts through, and the desktop opener behind them. The
// installed services are process-wide: this binary's other tests pass their own to each channel.
#include "gate/computer/channel.hpp"

#include "fake_desktop.hpp"

#include <gtest/gtest.h>

namespace norvalesk::gate::computer::channel {
namespace {

TEST(DesktopOpener, ADesktopThatCouldNotBeOpenedIsTriedAgainAtTheNextStart) {
    auto backend = std::make_shared<testing::FakeBackend>();
    auto ax = std::make_shared<testing::FakeAccessibility>();
    int calls = 0;
    install_desktop_opener([&]() -> Services {
        // The first start finds no display; the second one does.
        if (++calls == 1) return {};
        return {backend, ax, nullptr};
    });

    auto first = installed_services();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(first.backend->screen_access_granted());
    EXPECT_FALSE(first.ax->trusted());
    ASSERT_TRUE(first.lane);

    auto second = installed_services();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(second.backend, backend);
    EXPECT_EQ(second.ax, ax);
    EXPECT_EQ(second.lane, first.lane) << "the browser bridge stays as it was";

    // Once opened, the desktop is kept: later starts do not open it again.
    auto third = installed_services();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(third.backend, backend);
}

} // namespace
} // namespace norvalesk::gate::computer::channel
