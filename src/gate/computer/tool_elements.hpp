#pragma once

#include "gate/computer/accessibility.hpp"
#include "gate/computer/effect_backend.hpp"
#include "gate/computer/failures.hpp"
#include "support/json.hpp"

#include <string>
#include <string_view>

namespace norvalesk::gate::computer {

// Lower case, then the Latin-1 accented letters to ASCII, so "AÇÃO" and "acao" meet.
[[nodiscard]] std::string fold_text(std::string_view text);
[[nodiscard]] bool element_matches(const CapturedElement& element, std::string_view folded_query);
[[nodiscard]] Outcome<std::int32_t> window_pid(const WindowInfo& window);
// Adds "focused" and "value_after" when the backend reported them.
void merge_state(Json& answer, const ActionState& state);

} // namespace norvalesk::gate::computer
