#pragma once

#include "gate/computer/effect_backend.hpp"
#include "gate/computer/failures.hpp"
#include "gate/computer/interruption.hpp"
#include "support/json.hpp"

#include <cstddef>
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

// How far keys got before a refusal stopped them: characters typed of a text's total, or a
// single key (total 0), so the agent knows what already landed.
struct KeyProgress {
    std::size_t typed = 0;
    std::size_t total = 0;
};
[[nodiscard]] BridgeFailure focus_left_window(std::int64_t window_id, KeyProgress progress);
[[nodiscard]] BridgeFailure focus_left_element(std::int64_t window_id, std::string_view focused_role,
                                               KeyProgress progress);
[[nodiscard]] BridgeFailure keyboard_taken(std::int64_t window_id, KeyProgress progress);
[[nodiscard]] BridgeFailure focused_credential(std::string_view role, KeyProgress progress);
// Keys are never posted while nothing can tell where they would land.
[[nodiscard]] BridgeFailure focus_not_found(std::int64_t window_id, KeyProgress progress);
[[nodiscard]] BridgeFailure target_element_gone(std::int64_t window_id, KeyProgress progress);
[[nodiscard]] BridgeFailure typing_interrupted(Interruption reason, std::int64_t window_id, KeyProgress progress);
// A key combination that another program holds as a global shortcut (`chord` as "Ctrl+Escape").
[[nodiscard]] BridgeFailure chord_held(std::string_view chord, std::int64_t window_id);
[[nodiscard]] BridgeFailure key_held(std::string_view key, std::int64_t window_id, KeyProgress progress);
[[nodiscard]] BridgeFailure focus_other_client(std::int64_t focus_id, std::int64_t window_id, KeyProgress progress);
// Another client's XEmbed plug inside the window, which may be handed the keys; or a tree too
// large to tell whether one is there.
[[nodiscard]] BridgeFailure plug_inside(std::int64_t plug_id, std::int64_t window_id, KeyProgress progress);
[[nodiscard]] BridgeFailure plugs_unknown(std::int64_t window_id, KeyProgress progress);

} // namespace norvalesk::gate::computer
