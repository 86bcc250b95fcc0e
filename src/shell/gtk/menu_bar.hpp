#pragma once

#include "shell/menu.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

namespace norvalesk::shell::gtk {

using MenuActivation = std::function<void(const MenuItem&)>;

// Builds one window's menu bar; the shortcuts go into that window's accelerator group.
// Predefined items get their standard English titles and Control shortcuts.
[[nodiscard]] GtkWidget* build_menu_bar(const Menu& menu, std::string_view app_name, GtkAccelGroup* accelerators,
                                        const MenuActivation& on_activate);

} // namespace norvalesk::shell::gtk
