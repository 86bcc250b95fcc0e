/*
 * Maps a path's last extension, lowercased, to a MIME type through a fixed table, without touching
 * the disk.
 */
#include "shell/audio_asset_content_type.hpp"

#include <array>
#include <string>
#include <utility>

namespace norvalesk::shell {

std::string_view audio_content_type(const std::filesystem::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> types{{
        {".wav", "audio/wav"},
        {".mp3", "audio/mpeg"},
        {".ogg", "audio/ogg"},
        {".webm", "audio/webm"},
        {".m4a", "audio/mp4"},
    }};
    // extension() keeps the dot and takes the last suffix alone: "take.old.MP3" gives ".MP3",
    // lowered to ".mp3" before the lookup.
    std::string extension = file.extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [suffix, type] : types)
        if (extension == suffix) return type;
    return "application/octet-stream";
}

} // namespace norvalesk::shell
