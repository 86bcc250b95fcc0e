#pragma once

#include "support/result.hpp"

#include <string_view>

namespace norvalesk::config {

// Checks the updater's key setting: Base64 of minisign's public key file, an
// "untrusted comment:" line and a line holding Base64 of "Ed", the 8-byte key id and the
// 32-byte Ed25519 key.
[[nodiscard]] Status check_minisign_public_key(std::string_view base64_text);

} // namespace norvalesk::config
