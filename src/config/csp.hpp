#pragma once

#include "config/assets.hpp"

#include <string>
#include <string_view>

namespace norvalesk::config {

// The one page that previews the service's stored documents (in a frame and as images).
inline constexpr std::string_view document_preview_page = "/index.html";

// The Content-Security-Policy sent with the packed page `page_key` (its key in the asset table):
// scripts only from the program's own origin and the packed script hashes, no plugins, and no
// frames except the document preview's on the service's storage addresses. connect-src stays
// broad because the service address is the user's to configure.
std::string content_security_policy(const AssetTable& assets, std::string_view page_key);

} // namespace norvalesk::config
