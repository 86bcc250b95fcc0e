#pragma once

#include "config/assets.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

namespace norvalesk::shell::gtk {

// The Content-Security-Policy of the packed page with the given asset key; empty sends none.
using PagePolicy = std::function<std::string(std::string_view page_key)>;

// Serves the packed web interface to the app's views as norvalesk://localhost/<path>.
// HTML documents carry the Content-Security-Policy header of the page actually served.
void register_app_scheme(WebKitWebContext* context, const config::AssetTable& assets,
                         PagePolicy content_security_policy);

} // namespace norvalesk::shell::gtk
