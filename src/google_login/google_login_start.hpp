#pragma once

#include "support/result.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace norvalesk::shell {
class Application;
}

namespace norvalesk::google_login {

// Opens an address in the user's default browser without waiting for it.
using BrowserOpener = std::function<Status(const std::string& url)>;

// The command: starts one relay, asks the browser to open its page and answers the port. The
// result arrives later as the "google-login" event, {idToken} or {error}, or not at all.
[[nodiscard]] Result<std::uint16_t> google_login_start(shell::Application& app, const std::string& config,
                                                       const std::string& state, const BrowserOpener& open_browser);

} // namespace norvalesk::google_login
