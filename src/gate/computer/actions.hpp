#pragma once

#include "gate/computer/effect_backend.hpp"
#include "gate/computer/failures.hpp"
#include "support/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvalesk::gate::computer {

// The key vocabulary, as virtual key codes the backend translates: a 0, c 8, v 9, x 7, z 6,
// tab 48, escape 53, return 36, up 126, down 125, left 123, right 124.
[[nodiscard]] std::optional<std::uint16_t> key_code(std::string_view name);

[[nodiscard]] Outcome<double> number_arg(const Json& args, std::string_view key);
[[nodiscard]] Outcome<std::string> typed_text(const Json& args);
struct ScrollAxes {
    std::int32_t vertical = 0;
    std::int32_t horizontal = 0;
};
[[nodiscard]] Outcome<ScrollAxes> scroll_axes(const Json& args);
[[nodiscard]] Json action_result(std::string_view tool, const Json& args, const ActionState& state);
[[nodiscard]] BridgeFailure credential_field_failure(std::string_view role);
// What a backend answers when keyboard focus did not land in the granted window.
[[nodiscard]] BridgeFailure focus_elsewhere(std::int64_t window_id);

} // namespace norvalesk::gate::computer
