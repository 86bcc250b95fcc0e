/*
 * Converts the sign-in settings between JSON text and RelayConfig. While the text is parsed, a
 * callback notes the first repeated top-level key. The checks then run in order: syntax, top-level
 * type, repeated key, and the three members, so one error is reported at a time.
 */
#include "google_login/relay_config.hpp"

#include "support/json.hpp"
#include "support/text.hpp"

#include <set>

namespace norvalesk::google_login {

namespace {

Result<std::string> string_member(const Json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) return failure(concat("missing field `", name, "`"));
    if (!it->is_string()) return failure(concat("invalid type for `", name, "`: expected a string"));
    return it->get<std::string>();
}

} // namespace

Result<RelayConfig> parse_relay_config(std::string_view text) {
    // nlohmann keeps the last of two equal keys silently; a repeated member must be refused.
    std::string repeated;
    std::set<std::string> seen;
    auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        // Keys of the outermost object arrive at depth 1. A repeat inside a nested object is
        // deeper and passes, as in {"x":{"a":1,"a":2}}.
        if (event == Json::parse_event_t::key && depth == 1 && repeated.empty()) {
            auto key = parsed.get<std::string>();
            if (!seen.insert(key).second) repeated = key;
        }
        // Returning false here would drop the key's value from the parsed tree.
        return true;
    };
    Json value;
    try {
        value = Json::parse(text.begin(), text.end(), watch);
    } catch (const Json::parse_error& error) {
        return failure(concat("invalid relay config: ", error.what()));
    }
    if (!value.is_object()) return failure("invalid relay config: expected a JSON object");
    if (!repeated.empty()) return failure(concat("invalid relay config: duplicate field `", repeated, "`"));
    // Puts the common prefix before a member's error: {"apiKey":1} gives "invalid relay config:
    // invalid type for `apiKey`: expected a string".
    auto read = [&](const char* name) -> Result<std::string> {
        auto member = string_member(value, name);
        if (!member) return failure(concat("invalid relay config: ", member.error()));
        return member;
    };
    RelayConfig config;
    config.api_key = NV_TRY(read("apiKey"));
    config.auth_domain = NV_TRY(read("authDomain"));
    config.project_id = NV_TRY(read("projectId"));
    return config;
}

std::string relay_config_json(const RelayConfig& config) {
    OrderedJson object = OrderedJson::object();
    object["apiKey"] = config.api_key;
    object["authDomain"] = config.auth_domain;
    object["projectId"] = config.project_id;
    return dump_compact(object);
}

} // namespace norvalesk::google_login
