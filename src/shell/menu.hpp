#pragma once

#include <string>
#include <vector>

namespace norvalesk::shell {

// Items the shell provides with its standard English titles, shortcuts and actions.
enum class PredefinedItem { About, Hide, Quit, Undo, Redo, Cut, Copy, Paste, SelectAll, Minimize, CloseWindow };

struct MenuItem {
    enum class Kind { Predefined, Custom, Separator };

    Kind kind = Kind::Separator;
    PredefinedItem predefined = PredefinedItem::About;
    std::string id;   // custom items: what the menu listener receives
    std::string text; // custom items
    bool enabled = true;

    static MenuItem standard(PredefinedItem item) { return {Kind::Predefined, item, {}, {}, true}; }
    static MenuItem separator() { return {}; }
    static MenuItem custom(std::string id, std::string text, bool enabled = true) {
        return {Kind::Custom, PredefinedItem::About, std::move(id), std::move(text), enabled};
    }
};

struct Submenu {
    std::string title;
    std::vector<MenuItem> items;
};

struct Menu {
    std::vector<Submenu> submenus;
};

struct MenuEvent {
    std::string id;
};

} // namespace norvalesk::shell
