#pragma once

#include <span>
#include <string>
#include <string_view>

namespace norvalesk::app {

// Whether one process argument asks for the browser's native-messaging host.
bool selects_native_host(std::string_view argument);

// Scans the arguments in order, the program path included, up to the first match.
bool wants_native_host(std::span<const std::string> arguments);

} // namespace norvalesk::app
