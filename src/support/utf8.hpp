#pragma once

#include <cstddef>
#include <string_view>

namespace norvalesk::support {

// Length of the well-formed UTF-8 sequence at the start of `bytes` (1 to 4), or 0 when it is
// ill-formed: overlong forms, surrogates and code points past U+10FFFF are refused.
std::size_t utf8_sequence_length(std::string_view bytes);

} // namespace norvalesk::support
