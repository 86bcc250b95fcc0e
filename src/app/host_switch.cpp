#include "app/host_switch.hpp"

#include <algorithm>

namespace norvalesk::app {

bool selects_native_host(std::string_view argument) {
    if (argument == "--browser-native-host") return true;
    if (argument.starts_with("--parent-window")) return true;
    // Chrome and Edge on Linux start their host with the calling extension's origin.
    return argument.starts_with("chrome-extension://");
}

bool wants_native_host(std::span<const std::string> arguments) {
    return std::ranges::any_of(arguments, [](const std::string& argument) { return selects_native_host(argument); });
}

} // namespace norvalesk::app
