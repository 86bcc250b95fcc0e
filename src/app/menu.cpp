/*
 * Describes the application menu as plain data: three titled submenus whose entries are standard
 * items, separators and one custom item.
 */
#include "app/menu.hpp"

namespace norvalesk::app {

shell::Menu menu() {
    using shell::MenuItem;
    using shell::PredefinedItem;
    return shell::Menu{{
        {"Norvalesk",
         {MenuItem::standard(PredefinedItem::About), MenuItem::separator(), MenuItem::standard(PredefinedItem::Hide),
          MenuItem::standard(PredefinedItem::Quit)}},
        {"Editar",
         {MenuItem::standard(PredefinedItem::Undo), MenuItem::standard(PredefinedItem::Redo), MenuItem::separator(),
          MenuItem::standard(PredefinedItem::Cut), MenuItem::standard(PredefinedItem::Copy),
          MenuItem::standard(PredefinedItem::Paste), MenuItem::standard(PredefinedItem::SelectAll)}},
        {"Janela",
         {MenuItem::custom(std::string(gate_panel_menu_id), "Gate do desktop"), MenuItem::separator(),
          MenuItem::standard(PredefinedItem::Minimize), MenuItem::standard(PredefinedItem::CloseWindow)}},
    }};
}

} // namespace norvalesk::app
