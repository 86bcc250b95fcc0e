#include "gate/overlay.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace norvalesk::gate::overlay {
namespace {

TEST(OverlayPlacement, TopRightOfThePrimaryMonitorWithItsOrigin) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::optional<shell::Monitor> monitor;
        double x, y;
    };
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
    for (const auto& c : {Case{1035.5, "1036"}, Case{1036.5, "1036"}, Case{0.5, "0"}, Case{1.5, "2"},
                          Case{-0.4, "0"}, Case{379.6, "380"}, Case{24, "24"}})
        EXPECT_EQ(whole_text(c.value), c.text) << c.value;
}

} // namespace
} // namespace norvalesk::gate::overlay
