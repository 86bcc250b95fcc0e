/*
 * Derives two file system paths from the process's surroundings: a data folder from environment
 * variables, and the program file from a symbolic link. A lookup that fails comes back as a failed
 * Result, and neither function creates or changes a file.
 */
#include "shell/paths.hpp"

#include "support/text.hpp"

#include <cstdlib>
#include <system_error>

namespace norvalesk::shell {

Result<std::filesystem::path> app_data_dir_for(std::string_view identifier) {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative value.
    if (data_home && *data_home == '/') return std::filesystem::path(data_home) / identifier;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".local" / "share" / identifier;
    return failure("neither XDG_DATA_HOME nor HOME is set");
}

Result<std::filesystem::path> installed_executable(const std::filesystem::path& exe_link) {
    constexpr std::string_view deleted_suffix = " (deleted)";
    std::error_code error;
    auto target = std::filesystem::read_symlink(exe_link, error);
    if (error) return failure(concat("cannot resolve the executable from ", exe_link.string(), ": ", error.message()));
    std::string text = target.string();
    // The existence test spares a program whose real name ends this way: "/opt/app (deleted)"
    // becomes "/opt/app" only when no file has the longer name.
    if (text.ends_with(deleted_suffix) && !std::filesystem::exists(target, error))
        text.resize(text.size() - deleted_suffix.size());
    return std::filesystem::path(text);
}

} // namespace norvalesk::shell
