/*
 * Checks which command lines select native messaging host mode. One parameterised test feeds in
 * whole argument lists, program path included, and compares a yes or no. The table fixes the
 * rules: the host switch must match exactly, while `--parent-window` and the lower-case extension
 * scheme count as prefixes, and case matters throughout.
 */
#include "app/host_switch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvalesk::app {
namespace {

struct SwitchCase {
    std::vector<std::string> arguments;
    bool host_mode;
};

class HostSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(HostSwitch, ScansEveryArgumentUpToTheFirstMatch) {
    EXPECT_EQ(wants_native_host(GetParam().arguments), GetParam().host_mode);
}

// The row with an embedded NUL passes its length because a plain C string would end at the NUL: 15
// bytes of switch, the NUL and `x` make 17. The last row puts two stray bytes in front, so a
// prefix found later in the argument must not count.
INSTANTIATE_TEST_SUITE_P(
    Arguments, HostSwitch,
    ::testing::Values(SwitchCase{{"/usr/bin/norvalesk"}, false},
                      SwitchCase{{"/usr/bin/norvalesk", "--browser-native-host"}, true},
                      SwitchCase{{"--browser-native-host"}, true}, // the program path itself
                      SwitchCase{{"norvalesk", "--parent-window"}, true},
                      SwitchCase{{"norvalesk", "--parent-window=42"}, true},
                      SwitchCase{{"norvalesk", "--parent-windowfoo"}, true},
                      SwitchCase{{"norvalesk", "--parent-windo"}, false},
                      SwitchCase{{"norvalesk", "--browser-native-host=1"}, false},
                      SwitchCase{{"norvalesk", "--browser-native-hostx"}, false},
                      SwitchCase{{"norvalesk", " --browser-native-host"}, false},
                      SwitchCase{{"norvalesk", "--BROWSER-NATIVE-HOST"}, false},
                      SwitchCase{{"norvalesk", "--Parent-Window"}, false},
                      SwitchCase{{"norvalesk", "--browser-native-host", "--later", "ignored"}, true},
                      SwitchCase{{"norvalesk", "--parent-window-x-yz"}, true}, // 21 bytes, not the host switch
                      SwitchCase{{"norvalesk", "chrome-extension://abcdefghijklmnop/"}, true},
                      SwitchCase{{"norvalesk", "Chrome-extension://abc/"}, false},
                      SwitchCase{{"norvalesk", "--automation"}, false},
                      SwitchCase{{"norvalesk", std::string("--parent-window\0x", 17)}, true},
                      SwitchCase{{"norvalesk", std::string("\xff\xfe--parent-window")}, false}));

} // namespace
} // namespace norvalesk::app
