#pragma once

#include "support/result.hpp"

#include <string>
#include <string_view>

namespace norvalesk::google_login {

// The Firebase web settings that the sign-in page needs; they come with every call.
struct RelayConfig {
    std::string api_key;
    std::string auth_domain;
    std::string project_id;
};

// Reads the command's `config` text: a JSON object whose `apiKey`, `authDomain` and `projectId`
// are strings, each given once. Other members are ignored. Emptiness is checked by the caller.
[[nodiscard]] Result<RelayConfig> parse_relay_config(std::string_view text);

// The compact JSON object the page receives, members in this order.
std::string relay_config_json(const RelayConfig& config);

} // namespace norvalesk::google_login
