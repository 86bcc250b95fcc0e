#pragma once

#include "support/result.hpp"

#include <filesystem>
#include <string_view>

namespace norvalesk::shell {

// $APPDATA: ${XDG_DATA_HOME:-$HOME/.local/share}/<identifier>. Fails without HOME or XDG_DATA_HOME.
[[nodiscard]] Result<std::filesystem::path> app_data_dir_for(std::string_view identifier);

// The installed program that `exe_link` (a process's /proc/PID/exe) runs. Once an update has
// renamed a new file over it, the link names the old, deleted file as "PATH (deleted)"; the
// installed program is then PATH, which is what an update replaces and a restart starts.
[[nodiscard]] Result<std::filesystem::path> installed_executable(const std::filesystem::path& exe_link = "/proc/self/exe");

} // namespace norvalesk::shell
