#pragma once

#include "gate/computer/failures.hpp"

#include <cstdint>

namespace norvalesk::gate::computer::x11 {

class Connection;

// What must hold at the very pixel pointer events go to, checked under the server grab they are
// posted in: it lies on a monitor, the granted window is the topmost there, and the deepest
// window there is that window's client's own, not one another client put inside it.
[[nodiscard]] Outcome<void> require_pointer_target(Connection& connection, std::int64_t window_id, int x, int y);

} // namespace norvalesk::gate::computer::x11
