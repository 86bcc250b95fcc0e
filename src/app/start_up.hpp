#pragma once

#include "shell/application.hpp"
#include "shell/menu.hpp"
#include "support/result.hpp"

namespace norvalesk::app {

// Runs once on the main thread when the event loop is ready; the first failing step ends start-up.
[[nodiscard]] Status start_up_hook(shell::Application& app);

void handle_menu_event(shell::Application& app, const shell::MenuEvent& event);

shell::WindowOptions main_window_options();

} // namespace norvalesk::app
