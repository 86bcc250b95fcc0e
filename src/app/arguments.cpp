/*
 * Reads single values out of a command's JSON arguments and words the errors for those that don't
 * fit. Each public reader goes through find(), checks the JSON type without converting, and copies
 * the value out. Mismatches pass through wrong_type(), which adds the command and key to the
 * description.
 */
#include "app/arguments.hpp"

#include "support/text.hpp"

namespace norvalesk::app {

// For a boolean where text is expected: "invalid type: boolean `true`, expected a string".
std::string describe_type_mismatch(const Json& value, std::string_view expected) {
    std::string found;
    switch (value.type()) {
    case Json::value_t::null: found = "null"; break;
    case Json::value_t::boolean: found = concat("boolean `", dump_compact(value), "`"); break;
    case Json::value_t::number_integer: found = concat("integer `", dump_compact(value), "`"); break;
    case Json::value_t::number_unsigned: found = concat("integer `", dump_compact(value), "`"); break;
    case Json::value_t::number_float: found = concat("floating point `", dump_compact(value), "`"); break;
    // No backticks here, since the dumped string brings its own quotes.
    case Json::value_t::string: found = concat("string ", dump_compact(value)); break;
    case Json::value_t::array: found = "sequence"; break;
    case Json::value_t::object: found = "map"; break;
    // Left for binary and discarded values.
    default: found = "value"; break;
    }
    return concat("invalid type: ", found, ", expected ", expected);
}

// The pointer borrows from m_object. A key holding JSON null still yields a pointer, so text()
// calls it a wrong type, not a missing argument.
const Json* Arguments::find(std::string_view key) const {
    if (!m_object.is_object()) return nullptr;
    auto it = m_object.find(key);
    return it == m_object.end() ? nullptr : &*it;
}

std::string Arguments::wrong_type(std::string_view key, const Json& value, std::string_view expected) const {
    return shell::invalid_argument(m_command, key, describe_type_mismatch(value, expected));
}

Result<std::string> Arguments::text(std::string_view key) const {
    const Json* value = find(key);
    if (!value) return failure(shell::missing_argument(m_command, key));
    if (!value->is_string()) return failure(wrong_type(key, *value, "a string"));
    return value->get<std::string>();
}

// A missing key and a null both give an empty optional; "" is a present value.
Result<std::optional<std::string>> Arguments::optional_text(std::string_view key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return failure(wrong_type(key, *value, "a string"));
    return std::optional<std::string>(value->get<std::string>());
}

// Nothing is coerced: 0 or "true" is an error.
Result<std::optional<bool>> Arguments::optional_boolean(std::string_view key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::optional<bool>{};
    if (!value->is_boolean()) return failure(wrong_type(key, *value, "a boolean"));
    return std::optional<bool>(value->get<bool>());
}

} // namespace norvalesk::app
