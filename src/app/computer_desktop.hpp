#pragma once

namespace norvalesk::app {

// Lets the first command channel open this machine's desktop (X11, XTest, AT-SPI); until a
// channel starts nothing is opened, so start-up pays nothing for computer use.
void offer_desktop_services();

} // namespace norvalesk::app
