/*
 * Checks where the overlay window is placed, how its coordinates are written as whole numbers, and
 * what happens when the main loop reaches the window build too late. The first two are table tests
 * of plain functions. The last runs the probe on another thread while the test thread plays the
 * main loop, deciding when queued work runs.
 */
#include "gate/overlay.hpp"

#include "fakes/fake_application.hpp"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <thread>

namespace norvalesk::gate::overlay {
namespace {

TEST(OverlayPlacement, TopRightOfThePrimaryMonitorWithItsOrigin) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::optional<shell::Monitor> monitor;
        double x, y;
    };
    // Sizes and origins are divided by the scale first. At scale 2, 2880 becomes 1440 and x is
    // 1440 - 404 = 1036; 800 becomes 400, which would give -4 and is held at 0. The monitor's
    // scaled origin is then added: 2560 / 2 + 1036.
    const std::vector<Case> cases{
        {"scale 2", shell::Monitor{{0, 0}, {2880, 1800}, 2}, 1036, 48},
        {"scale 1", shell::Monitor{{0, 0}, {1280, 1024}, 1}, 876, 48},
        {"narrower than the overlay", shell::Monitor{{0, 0}, {800, 600}, 2}, 0, 48},
        {"width not a number", shell::Monitor{{0, 0}, {nan, 600}, 1}, 0, 48},
        {"no monitor", std::nullopt, 24, 24},
        {"monitor right of another", shell::Monitor{{1920, 0}, {1280, 1024}, 1}, 1920 + 876, 48},
        {"offset monitor at scale 2", shell::Monitor{{2560, 200}, {2880, 1800}, 2}, 1280 + 1036, 100 + 48},
    };
    for (const auto& c : cases) {
        const auto position = placement(c.monitor);
        EXPECT_DOUBLE_EQ(position.x, c.x) << c.what;
        EXPECT_DOUBLE_EQ(position.y, c.y) << c.what;
    }
}

TEST(OverlayPlacement, WholeNumbersRoundHalvesToEven) {
    struct Case {
        double value;
        const char* text;
    };
    // 1035.5 and 1036.5 both give 1036, the even neighbour. -0.4 must read "0", without a minus
    // sign.
    for (const auto& c : {Case{1035.5, "1036"}, Case{1036.5, "1036"}, Case{0.5, "0"}, Case{1.5, "2"},
                          Case{-0.4, "0"}, Case{379.6, "380"}, Case{24, "24"}})
        EXPECT_EQ(whole_text(c.value), c.text) << c.value;
}

TEST(OverlayProbe, ABuildTheBusyMainLoopTookUpTooLateLeavesNoWindow) {
    using namespace std::chrono_literals;
    testing::FakeApplication app;
    // The probe waits for the main loop, so it needs its own thread. The future is declared after
    // app, so its destructor waits for the probe before app goes away.
    auto probe = std::async(std::launch::async, [&app] { return run(app, 5s); });
    // The loop answers the destroy and the monitor read, then stays busy until the probe gave up.
    int ran = 0;
    // Runs exactly two tasks and then stops draining; the 30 s limit keeps a probe that asks for
    // less from hanging the test.
    for (const auto until = std::chrono::steady_clock::now() + 30s; ran < 2 && std::chrono::steady_clock::now() < until;) {
        ran += app.drain_main_loop();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(ran, 2);
    ASSERT_EQ(probe.wait_for(30s), std::future_status::ready);
    const auto result = probe.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "a janela principal do app não respondeu a tempo");

    // The build is still queued after the probe has returned. Running it now must notice that and
    // create nothing.
    EXPECT_EQ(app.drain_main_loop(), 1) << "the build was not asked of the main loop";
    EXPECT_TRUE(app.created.empty()) << "a probe that failed left a window appearing afterwards";
}

} // namespace
} // namespace norvalesk::gate::overlay
