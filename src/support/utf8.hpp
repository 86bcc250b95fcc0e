#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace norvalesk::support {

// How a UTF-8 sequence starts: the bytes its lead byte calls for (0 for a byte that cannot
// lead), and how many bytes from the start agree with that form (the lead included).
struct Utf8Start {
    std::size_t needed = 0;
    std::size_t valid = 0;
};
Utf8Start utf8_start(std::string_view bytes);

// Length of the well-formed UTF-8 sequence at the start of `bytes` (1 to 4), or 0 when it is
// ill-formed: overlong forms, surrogates and code points past U+10FFFF are refused.
std::size_t utf8_sequence_length(std::string_view bytes);

// The text by the full Unicode lower-case mapping (a character may become several, a final
// capital sigma becomes ς); ill-formed sequences become U+FFFD first.
[[nodiscard]] std::string lower_case(std::string_view text);

} // namespace norvalesk::support
