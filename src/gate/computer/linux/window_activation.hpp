#pragma once

#include "gate/computer/failures.hpp"
#include "gate/computer/linux/x11.hpp"

#include <chrono>
#include <cstdint>
#include <optional>

namespace norvalesk::gate::computer::x11 {

class Connection;

// Brings a client window to the front and gives it keyboard focus: through the window
// manager's _NET_ACTIVE_WINDOW when one runs, else by raising it and setting the input focus
// directly. "forbidden_target" when the window does not exist or belongs to another process,
// "target_gone" when the server refused the request.
[[nodiscard]] Outcome<void> activate_window(Connection& connection, std::int64_t window_id, std::int32_t pid);

// A window's parent (0 for the root); none when the window is gone.
[[nodiscard]] std::optional<unsigned long> parent_of(Display* display, unsigned long window);

// The window keys go to: the focus window, or with focus following the pointer the deepest
// window under it; none when nothing has focus.
[[nodiscard]] std::optional<unsigned long> focus_window(Connection& connection);

// Whether X keyboard focus is inside the window (the focus window or one of its ancestors is it).
// With focus following the pointer, the window under the pointer counts.
[[nodiscard]] bool focus_inside(Connection& connection, std::int64_t window_id);

// Polls focus_inside until it holds or the wait ends: the window manager and the client move
// the focus asynchronously after a request.
[[nodiscard]] bool await_focus_inside(Connection& connection, std::int64_t window_id, std::chrono::milliseconds wait);

} // namespace norvalesk::gate::computer::x11
