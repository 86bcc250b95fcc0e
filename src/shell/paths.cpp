#include "shell/paths.hpp"

#include <cstdlib>

namespace norvalesk::shell {

Result<std::filesystem::path> app_data_dir_for(std::string_view identifier) {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative value.
    if (data_home && *data_home == '/') return std::filesystem::path(data_home) / identifier;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".local" / "share" / identifier;
    return failure("neither XDG_DATA_HOME nor HOME is set");
}

} // namespace norvalesk::shell
