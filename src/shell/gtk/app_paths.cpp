/*
 * Works out two folders from text and the environment, without touching the disk: the cache folder
 * for an identifier, and the folder under the app's data folder that a scope pattern names.
 */
#include "shell/gtk/app_paths.hpp"
#include "support/text.hpp"

#include <cstdlib>

namespace norvalesk::shell::gtk {

Result<std::filesystem::path> app_cache_dir_for(std::string_view identifier) {
    const char* cache_home = std::getenv("XDG_CACHE_HOME");
    // The XDG rules ignore a relative value.
    if (cache_home && *cache_home == '/') return std::filesystem::path(cache_home) / identifier;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".cache" / identifier;
    return failure("neither XDG_CACHE_HOME nor HOME is set");
}

Result<std::filesystem::path> asset_scope_root(std::string_view pattern, const std::filesystem::path& app_data_dir) {
    constexpr std::string_view variable = "$APPDATA";
    if (!pattern.starts_with(variable)) return failure(concat("unsupported asset scope `", pattern, "`"));
    auto rest = pattern.substr(variable.size());
    for (std::string_view suffix : {"/**", "/*"})
        if (rest.ends_with(suffix)) {
            rest.remove_suffix(suffix.size());
            break;
        }
    while (rest.starts_with('/')) rest.remove_prefix(1);
    if (rest.find('*') != std::string_view::npos || rest.find("..") != std::string_view::npos)
        return failure(concat("unsupported asset scope `", pattern, "`"));
    return rest.empty() ? app_data_dir : app_data_dir / rest;
}

} // namespace norvalesk::shell::gtk
