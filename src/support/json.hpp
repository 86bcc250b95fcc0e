#pragma once

#include <nlohmann/json.hpp>

namespace norvalesk {

// Typed records keep their declared key order; free-form maps are sorted.
using OrderedJson = nlohmann::ordered_json;
using Json = nlohmann::json;

// Compact text; invalid UTF-8 (window titles, paths) becomes U+FFFD instead of throwing.
template<typename J>
std::string dump_compact(const J& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace norvalesk
