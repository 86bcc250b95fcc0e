#pragma once

namespace norvalesk::gate::computer::x11 {

class Connection;

// Whether a root pixel lies on a lit monitor. The X screen can be wider than its monitors
// together; the pointer stops at a monitor's edge, so a point between them lands elsewhere.
// Without RandR (or with no monitor reported), the whole screen counts.
[[nodiscard]] bool on_a_monitor(Connection& connection, int x, int y);

} // namespace norvalesk::gate::computer::x11
