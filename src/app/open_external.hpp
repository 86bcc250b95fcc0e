#pragma once

#include "support/result.hpp"

#include <string>

namespace norvalesk::app {

// Opens an address with the user's default browser; does not wait for it.
[[nodiscard]] Status open_in_system_browser(const std::string& url);

// The command: only secure web addresses are handed on.
[[nodiscard]] Status open_external(const std::string& url);

} // namespace norvalesk::app
