#pragma once

#include "support/result.hpp"

namespace norvalesk::shell {
class Application;
} // namespace norvalesk::shell

namespace norvalesk::app {

// Registers computer use's state and lets the first command channel open this machine's desktop
// (X11, XTest, AT-SPI); until a channel starts nothing is opened, so start-up pays nothing for it.
[[nodiscard]] Status manage_computer_use(shell::Application& app);

} // namespace norvalesk::app
