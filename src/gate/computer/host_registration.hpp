#pragma once

#include "support/json.hpp"
#include "support/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::gate::computer::browser_bridge {

inline constexpr std::string_view host_name = "com.norvalesk.browser";

// The per-user NativeMessagingHosts folders of Google Chrome, Microsoft Edge and Chromium, in that order.
[[nodiscard]] std::vector<std::filesystem::path> manifest_dirs(const std::filesystem::path& home);

// The manifest text: two-space indent, sorted keys, UTF-8 unescaped, no line end after the brace.
[[nodiscard]] Result<std::string> manifest_text(std::string_view executable);

} // namespace norvalesk::gate::computer::browser_bridge

namespace norvalesk::gate::computer::browser_bridge::host {

// computer_browser_register ("register" itself is a C++ keyword): makes sure the bridge folder and
// token exist and writes the host manifest for this executable into every browser folder that can be
// written. Answers {"executable", "extension_id", "host_name", "manifests", "registered": true}.
[[nodiscard]] Result<Json> register_host();

} // namespace norvalesk::gate::computer::browser_bridge::host
