#pragma once

#include "support/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace norvalesk::gate::computer::browser_bridge {

inline constexpr std::string_view bridge_dir_variable = "NORVALESK_BROWSER_BRIDGE_DIR";
inline constexpr std::string_view socket_file_name = "bridge.sock";
inline constexpr std::string_view token_file_name = "browser-bridge.token";
// The companion extension's fixed id (32 letters a to p): its origin is the only one allowed.
inline constexpr std::string_view extension_id = "hkdmilnpgbaajeofcpmnkhbjlgdeafio";

inline constexpr std::string_view no_home_text = "não foi possível localizar o diretório do usuário (HOME).";

// NORVALESK_BROWSER_BRIDGE_DIR when set and not blank (used as given), else "browser-bridge" in $APPDATA.
[[nodiscard]] Result<std::filesystem::path> bridge_dir();

// The token file's text, trimmed; none when missing, a link, not a regular file, not UTF-8 or blank.
[[nodiscard]] std::optional<std::string> read_token(const std::filesystem::path& dir);

// Creates the bridge folder (parents as usual, the folder itself 0700) or narrows an existing one
// of ours to 0700; a link or a folder of another user is refused.
[[nodiscard]] Status ensure_private_dir(const std::filesystem::path& dir);

// The existing token, or a new one from 16 random bytes in a file created 0600 with O_EXCL|O_NOFOLLOW.
[[nodiscard]] Result<std::string> ensure_token(const std::filesystem::path& dir);

// Lower-case hexadecimal of the bytes, in order.
[[nodiscard]] std::string random_hex(std::string_view bytes);

} // namespace norvalesk::gate::computer::browser_bridge
