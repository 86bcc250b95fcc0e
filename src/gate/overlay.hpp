#pragma once

#include "gate/record.hpp"
#include "shell/overlay_support.hpp"
#include "support/result.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace norvalesk::shell {
class Application;
class Window;
} // namespace norvalesk::shell

namespace norvalesk::gate::overlay {

inline constexpr std::string_view label = "gate-overlay";
inline constexpr double width = 380;
inline constexpr double height = 200;

// Top right of the primary monitor, its origin added, in logical points; (24, 24) without one.
[[nodiscard]] shell::Position placement(const std::optional<shell::Monitor>& monitor);

// The nearest whole number, an exact half going to the even neighbour: 1035.5 → "1036".
[[nodiscard]] std::string whole_text(double value);

// Main thread: creates the overlay window at (x, y), see-through or opaque.
[[nodiscard]] Result<std::shared_ptr<shell::Window>> build(shell::Application& app, bool transparent, double x,
                                                           double y);

// Off the main thread (it waits for the main loop): replaces any overlay by a new one, top
// right, and describes it. The window stays open.
[[nodiscard]] ProbeResult run(shell::Application& app);
// The same, waiting up to `main_loop_wait` for each of its main-loop requests.
[[nodiscard]] ProbeResult run(shell::Application& app, std::chrono::milliseconds main_loop_wait);

// Asks the overlay window, if there is one, to close as by its own close control.
[[nodiscard]] Status close(shell::Application& app);

} // namespace norvalesk::gate::overlay
