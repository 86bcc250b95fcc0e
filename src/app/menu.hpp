#pragma once

#include "shell/menu.hpp"

#include <string_view>

namespace norvalesk::app {

inline constexpr std::string_view gate_panel_menu_id = "gate-panel";

// The application menu: "Norvalesk", "Editar", "Janela".
shell::Menu menu();

} // namespace norvalesk::app
