/*
 * Holds the helpers behind failure replies: a check of codes against a fixed list, a filler for
 * "{}" message patterns and a plain-text number printer.
 */
#include "gate/computer/failures.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace norvalesk::gate::computer {

// Exact match only; a new code stays unknown until it is added to this array.
bool is_known_code(std::string_view code) {
    static constexpr std::array known{
        codes::invalid_arguments, codes::invalid_scope, codes::unknown_tool, codes::unknown_ref,
        codes::no_visual_frame, codes::forbidden_target, codes::outside_scope, codes::target_gone,
        codes::credential_field, codes::not_granted, codes::session_paused, codes::session_taken_over,
        codes::fullscreen_not_granted, codes::frame_too_large, codes::vision_budget,
        codes::capture_unavailable, codes::setup_timeout, codes::not_supported, codes::desktop_error,
        codes::unknown_application, codes::open_failed, codes::no_grant, codes::browser_unavailable,
    };
    for (auto item : known)
        if (item == code) return true;
    return false;
}

// Inserted text is not scanned again, spare values are ignored and spare "{}" stay: "{} of {}"
// with only "7" gives "7 of {}".
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(pattern.size() + 32);
    auto next = values.begin();
    std::size_t at = 0;
    while (at < pattern.size()) {
        if (next != values.end() && pattern.compare(at, 2, "{}") == 0) {
            out.append(*next++);
            at += 2;
        } else {
            out.push_back(pattern[at++]);
        }
    }
    return out;
}

std::string plain_number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // -0.0 compares equal to 0, so it is replaced too.
    if (value == 0) value = 0; // no "-0"
    // Fixed notation without a precision is the shortest text that reads back exactly.
    std::array<char, 400> buffer{};
    // 0.1 prints as "0.1" and 1e21 as 22 digits without an exponent. The largest double has 309
    // integer digits, so 400 characters suffice. No terminator is written, hence the string built
    // from `end`.
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc{}) return std::to_string(value);
    return std::string(buffer.data(), end);
}

} // namespace norvalesk::gate::computer
