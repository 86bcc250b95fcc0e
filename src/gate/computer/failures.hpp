#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace norvalesk::gate::computer {

// The refusal of a desktop or browser tool: a snake_case code the remote agent can act on and
// one Portuguese sentence written for it.
struct BridgeFailure {
    std::string code;
    std::string message;

    friend bool operator==(const BridgeFailure&, const BridgeFailure&) = default;
};

template<typename T>
using Outcome = std::expected<T, BridgeFailure>;

inline std::unexpected<BridgeFailure> refuse(std::string_view code, std::string message) {
    return std::unexpected(BridgeFailure{std::string(code), std::move(message)});
}

// The closed vocabulary; a code outside it reaches the service only from the browser extension.
namespace codes {
inline constexpr std::string_view invalid_arguments = "invalid_arguments";
inline constexpr std::string_view invalid_scope = "invalid_scope";
inline constexpr std::string_view unknown_tool = "unknown_tool";
inline constexpr std::string_view unknown_ref = "unknown_ref";
inline constexpr std::string_view no_visual_frame = "no_visual_frame";
inline constexpr std::string_view forbidden_target = "forbidden_target";
inline constexpr std::string_view outside_scope = "outside_scope";
inline constexpr std::string_view target_gone = "target_gone";
inline constexpr std::string_view credential_field = "credential_field";
inline constexpr std::string_view not_granted = "not_granted";
inline constexpr std::string_view session_paused = "session_paused";
inline constexpr std::string_view session_taken_over = "session_taken_over";
inline constexpr std::string_view fullscreen_not_granted = "fullscreen_not_granted";
inline constexpr std::string_view frame_too_large = "frame_too_large";
inline constexpr std::string_view vision_budget = "vision_budget";
inline constexpr std::string_view capture_unavailable = "capture_unavailable";
inline constexpr std::string_view setup_timeout = "setup_timeout";
inline constexpr std::string_view not_supported = "not_supported";
inline constexpr std::string_view desktop_error = "desktop_error";
inline constexpr std::string_view unknown_application = "unknown_application";
inline constexpr std::string_view open_failed = "open_failed";
inline constexpr std::string_view no_grant = "no_grant";
inline constexpr std::string_view browser_unavailable = "browser_unavailable";
} // namespace codes

// Whether a code belongs to the vocabulary above.
bool is_known_code(std::string_view code);

// Fills "{}" placeholders in order; surplus placeholders stay as they are.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// Plain decimal with the fewest digits that read back to the same value; no exponent, and no
// fractional part for a whole number (120, not 120.0).
std::string plain_number(double value);
inline std::string plain_number(std::int64_t value) { return std::to_string(value); }

} // namespace norvalesk::gate::computer
