#pragma once

#include <cstdint>
#include <optional>

namespace norvalesk::gate::computer::x11 {

class Connection;

// The topmost viewable top-level under a root point, as its client window (the descendant of a
// window manager's frame that carries WM_STATE), or the override-redirect window itself (menus,
// popups). What X11 shows on top there decides, whatever the accessibility trees say.
[[nodiscard]] std::optional<std::int64_t> top_client_at(Connection& connection, double x, double y);

// The client inside a top-level frame: the window itself or the first descendant, at most `depth`
// levels down, that carries WM_STATE.
[[nodiscard]] std::optional<unsigned long> client_below(Connection& connection, unsigned long window, int depth);

} // namespace norvalesk::gate::computer::x11
