/*
 * Parses JSON with a callback that drops containers starting past the depth limit, and reports
 * failures in the result.
 */
#include "support/json.hpp"

namespace norvalesk {

BoundedJson parse_bounded(std::string_view text, int max_depth) {
    BoundedJson parsed;
    // `depth` counts the containers around the event; the outermost value sits at 0.
    auto keep = [&](int depth, Json::parse_event_t event, Json&) {
        bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // With max_depth 2, "[[[1]]]" keeps the containers at depths 0 and 1 and drops the third.
        if (!opens || depth < max_depth) return true;
        parsed.too_deep = true;
        return false;
    };
    try {
        parsed.value = Json::parse(text.begin(), text.end(), keep);
    } catch (const Json::exception& error) {
        parsed.value = Json(Json::value_t::discarded);
        parsed.error = error.what();
        // A syntax error outranks a drop noted earlier.
        parsed.too_deep = false;
    }
    return parsed;
}

} // namespace norvalesk
