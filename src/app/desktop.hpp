#pragma once

#include <string>
#include <vector>

namespace norvalesk::app {

// Assembles the shell, builds the application context and runs the event loop; the exit status.
int run_desktop(std::vector<std::string> arguments);

} // namespace norvalesk::app
