/*
 * Turns the text of a Range header and a file size into one decision: the whole file, one
 * inclusive byte range, or unsatisfiable. decide_range checks the unit and splits the list,
 * parse_spec and parse_position read the one element left, and the result is then fitted to the
 * size. Text that does not parse falls back to the whole file, so unsatisfiable comes only from a
 * well-formed range. content_range_value must be given the same size as the decision.
 */
#include "shell/http_range.hpp"

#include <limits>
#include <optional>
#include <vector>

namespace norvalesk::shell {

namespace {

constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();

std::string_view trim_ows(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Only `a` is lowered, so `b` must already be lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// Decimal digits only; a value too large for 64 bits saturates, since positions past any
// real file size all mean the same thing.
std::optional<std::uint64_t> parse_position(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // The test comes before the multiplication, which could wrap. At 1844674407370955161 a
        // next digit 5 still fits exactly, while 6 saturates; once saturated, the value stays
        // there.
        value = value > (unbounded - digit) / 10 ? unbounded : value * 10 + digit;
    }
    return value;
}

struct Spec {
    std::optional<std::uint64_t> first; // empty for a suffix range
    std::optional<std::uint64_t> last;  // empty for an open-ended range
};

// A returned Spec has at least one end set: "-" alone fails because its last part is empty.
// "5-9-12" splits at the first dash and fails on "9-12".
std::optional<Spec> parse_spec(std::string_view text) {
    auto dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view first_text = text.substr(0, dash);
    std::string_view last_text = text.substr(dash + 1);
    Spec spec;
    if (first_text.empty()) {
        spec.last = parse_position(last_text);
        if (!spec.last) return std::nullopt;
        return spec;
    }
    spec.first = parse_position(first_text);
    if (!spec.first) return std::nullopt;
    if (!last_text.empty()) {
        spec.last = parse_position(last_text);
        // A reversed range such as "9-5" counts as malformed, not as unsatisfiable.
        if (!spec.last || *spec.last < *spec.first) return std::nullopt;
    }
    return spec;
}

} // namespace

RangeDecision decide_range(std::string_view header, std::uint64_t size) {
    const RangeDecision whole{};
    const RangeDecision unsatisfiable{RangeOutcome::Unsatisfiable, {}};

    auto equals = header.find('=');
    if (equals == std::string_view::npos) return whole;
    if (!equals_ignoring_case(trim_ows(header.substr(0, equals)), "bytes")) return whole;

    // The list syntax allows empty elements and white space around commas.
    std::vector<std::string_view> specs;
    std::string_view rest = header.substr(equals + 1);
    for (;;) {
        auto comma = rest.find(',');
        std::string_view element = trim_ows(rest.substr(0, comma));
        if (!element.empty()) specs.push_back(element);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // "bytes=, 0-4," still counts as one range; "bytes=" has none and gets the whole file.
    if (specs.size() != 1) return whole;

    auto spec = parse_spec(specs.front());
    if (!spec) return whole;

    if (!spec->first) {
        std::uint64_t suffix = *spec->last;
        if (suffix == 0) return unsatisfiable;
        // An empty file has no byte to put in a 206; its whole (empty) body is the answer.
        if (size == 0) return whole;
        // For 1000 bytes "-300" gives 700-999; "-5000" gives 0-999 instead of wrapping below zero.
        std::uint64_t first = suffix >= size ? 0 : size - suffix;
        return {RangeOutcome::Partial, {first, size - 1}};
    }
    // This also catches size 0, so `size - 1` below cannot wrap.
    if (*spec->first >= size) return unsatisfiable;
    // "900-2000" of 1000 bytes is cut to 900-999.
    std::uint64_t last = spec->last && *spec->last < size ? *spec->last : size - 1;
    return {RangeOutcome::Partial, {*spec->first, last}};
}

std::string content_range_value(const RangeDecision& decision, std::uint64_t size) {
    if (decision.outcome == RangeOutcome::Partial)
        return "bytes " + std::to_string(decision.range.first) + "-" + std::to_string(decision.range.last) + "/"
               + std::to_string(size);
    return "bytes */" + std::to_string(size);
}

} // namespace norvalesk::shell
