#pragma once

#include <filesystem>
#include <string_view>

namespace norvalesk::shell {

// Content-Type of a recording by its extension (case-insensitive); unknown ones are
// "application/octet-stream".
[[nodiscard]] std::string_view audio_content_type(const std::filesystem::path& file);

} // namespace norvalesk::shell
