#pragma once

#include "support/result.hpp"

#include <filesystem>
#include <string_view>

namespace norvalesk::shell::gtk {

// ${XDG_CACHE_HOME:-$HOME/.cache}/<identifier>; the web view's disposable caches go there.
[[nodiscard]] Result<std::filesystem::path> app_cache_dir_for(std::string_view identifier);

// The folder an asset scope pattern such as "$APPDATA/meetings/audio/**" covers.
[[nodiscard]] Result<std::filesystem::path> asset_scope_root(std::string_view pattern,
                                                             const std::filesystem::path& app_data_dir);

} // namespace norvalesk::shell::gtk
