#pragma once

#include <string>
#include <string_view>

namespace norvalesk {

// Joins pieces of text (g++ 12 has no std::format).
template<typename... Pieces>
std::string concat(const Pieces&... pieces) {
    std::string out;
    out.reserve((std::string_view(pieces).size() + ... + 0));
    (out.append(std::string_view(pieces)), ...);
    return out;
}

} // namespace norvalesk
