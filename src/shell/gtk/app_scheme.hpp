#pragma once

#include "config/assets.hpp"

#include <webkit2/webkit2.h>

#include <string>

namespace norvalesk::shell::gtk {

// Serves the packed web interface to the app's views as norvalesk://localhost/<path>.
// HTML documents carry the Content-Security-Policy header built from the packed script hashes.
void register_app_scheme(WebKitWebContext* context, const config::AssetTable& assets, std::string content_security_policy);

} // namespace norvalesk::shell::gtk
