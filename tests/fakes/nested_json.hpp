#pragma once

// JSON text nested as deep as a hostile peer likes, for the readers that must refuse it.

#include <cstddef>
#include <string>
#include <string_view>

namespace norvalesk::testing {

// `depth` arrays around `inner`: nested_arrays(2, "1") is "[[1]]".
inline std::string nested_arrays(std::size_t depth, std::string_view inner = "0") {
    std::string text(depth, '[');
    text += inner;
    text.append(depth, ']');
    return text;
}

// `depth` objects, each the member "a" of the one around it, with `inner` at the bottom.
inline std::string nested_objects(std::size_t depth, std::string_view inner = "0") {
    std::string text;
    text.reserve(depth * 6 + inner.size());
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    text += inner;
    text.append(depth, '}');
    return text;
}

} // namespace norvalesk::testing
