#pragma once

#include <string>
#include <string_view>

namespace norvalesk::config {

// Keys whose files are scripts and so get a hash: ".js" and ".mjs".
bool is_script_key(std::string_view key);

// The content-security-policy source for a script: "'sha256-" + Base64 of the SHA-256 of the
// exact bytes + "'" (53 characters).
std::string script_hash_source(std::string_view bytes);

} // namespace norvalesk::config
