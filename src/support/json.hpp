#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace norvalesk {

// Typed records keep their declared key order; free-form maps are sorted.
using OrderedJson = nlohmann::ordered_json;
using Json = nlohmann::json;

// Compact text; invalid UTF-8 (window titles, paths) becomes U+FFFD instead of throwing.
template<typename J>
std::string dump_compact(const J& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Copies, dumps and comparisons of a value recurse once per level of nesting, so text from
// outside may nest its arrays and objects at most this deep.
inline constexpr int max_json_depth = 512;

// One value read from outside text, its nesting bounded.
struct BoundedJson {
    Json value{Json::value_t::discarded}; // discarded when the text is not JSON
    std::string error;                     // the parser's message then
    bool too_deep = false;                 // what nested past the bound was left out of `value`

    [[nodiscard]] bool ok() const { return error.empty() && !too_deep; }
};

// Parses without ever building an array or object deeper than `max_depth` levels: the parser
// walks the text without recursing and drops each container that would start past the bound,
// so the shallow members (an id, say) are still there to answer with.
[[nodiscard]] BoundedJson parse_bounded(std::string_view text, int max_depth = max_json_depth);

} // namespace norvalesk
