#pragma once

#include <string_view>

namespace norvalesk::support {

// Whether a URL's host names this machine: "localhost", 127.0.0.0/8 or ::1 (with or without
// brackets). Clear-text connections are allowed only to such hosts.
[[nodiscard]] bool is_loopback_host(std::string_view host);

} // namespace norvalesk::support
