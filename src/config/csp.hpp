#pragma once

#include "config/assets.hpp"

#include <string>

namespace norvalesk::config {

// The Content-Security-Policy sent with every packed page: scripts only from the program's own
// origin and the packed script hashes, no frames, no plugins. connect-src stays broad because
// the service address is the user's to configure.
std::string content_security_policy(const AssetTable& assets);

} // namespace norvalesk::config
