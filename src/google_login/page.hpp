#pragma once

#include "google_login/relay_config.hpp"

#include <string>
#include <string_view>

namespace norvalesk::google_login {

// Makes JSON text safe inside an inline script: "<", ">", U+2028 and U+2029 become \u escapes,
// so no value can close the script element or end a line of it. The result is still JSON.
std::string js_literal(std::string_view json);

// The sign-in page with the configuration and the attempt's state in its two slots.
std::string render_page(const RelayConfig& config, std::string_view state);

} // namespace norvalesk::google_login
