#pragma once

#include "support/result.hpp"

#include <filesystem>
#include <string_view>

namespace norvalesk::shell {

// $APPDATA: ${XDG_DATA_HOME:-$HOME/.local/share}/<identifier>. Fails without HOME or XDG_DATA_HOME.
Result<std::filesystem::path> app_data_dir_for(std::string_view identifier);

} // namespace norvalesk::shell
