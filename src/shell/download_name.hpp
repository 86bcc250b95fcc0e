#pragma once

#include "support/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace norvalesk::shell {

// The name a page or the service suggested, made safe to create in the download folder: only its
// last path component, without control or direction-override characters, ill-formed UTF-8 or leading
// dots and blanks, at most 255 bytes with its extension kept; "arquivo" when nothing is left.
[[nodiscard]] std::string plain_download_name(std::string_view suggested);

// "name (n).ext" for the n-th clash (n ≥ 1); the name itself for 0.
[[nodiscard]] std::string numbered_download_name(std::string_view plain, unsigned n);

// Creates the file for a download in `folder` (made if missing) without ever replacing one: the
// plain name, or the first free numbered name, claimed by an exclusive create. Answers its path.
[[nodiscard]] Result<std::filesystem::path> claim_download_file(const std::filesystem::path& folder,
                                                                std::string_view suggested);

} // namespace norvalesk::shell
