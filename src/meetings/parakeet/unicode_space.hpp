#pragma once

#include <string>
#include <string_view>

namespace norvalesk::meetings::parakeet {

// Unicode White_Space at the start of `text`: its length in bytes, 0 when none is there.
[[nodiscard]] std::size_t white_space_at(std::string_view text);

// `text` without the Unicode white space at its end.
[[nodiscard]] std::string_view trim_end_white_space(std::string_view text);

// The pieces between runs of Unicode white space, joined with one space (no space at either end).
[[nodiscard]] std::string collapse_white_space(std::string_view text);

} // namespace norvalesk::meetings::parakeet
