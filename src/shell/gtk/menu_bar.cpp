/*
 * Turns a Menu description into a tree of GTK menu widgets: a bar, one top item per submenu, and
 * the entries below it. build_item() picks the title and shortcut of a predefined entry from the
 * two switch tables, while other entries show their own text and get no shortcut. Clicks and
 * shortcuts both arrive as the widget's "activate" signal, which passes a copy of the entry to the
 * caller's handler. The accelerator group works only for a window it has been added to, and that
 * is left to the caller.
 */
#include "shell/gtk/menu_bar.hpp"

#include <string>

namespace norvalesk::shell::gtk {

namespace {

struct Shortcut {
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
};

// The first three titles carry the application's name: About with an app_name of "Notes" gives
// "About Notes".
std::string predefined_title(PredefinedItem item, std::string_view app_name) {
    switch (item) {
    case PredefinedItem::About: return "About " + std::string(app_name);
    case PredefinedItem::Hide: return "Hide " + std::string(app_name);
    case PredefinedItem::Quit: return "Quit " + std::string(app_name);
    case PredefinedItem::Undo: return "Undo";
    case PredefinedItem::Redo: return "Redo";
    case PredefinedItem::Cut: return "Cut";
    case PredefinedItem::Copy: return "Copy";
    case PredefinedItem::Paste: return "Paste";
    case PredefinedItem::SelectAll: return "Select All";
    case PredefinedItem::Minimize: return "Minimize";
    case PredefinedItem::CloseWindow: return "Close Window";
    }
    return {};
}

// A key of 0 means no shortcut, as for About; build_item() then adds no accelerator.
Shortcut predefined_shortcut(PredefinedItem item) {
    constexpr auto ctrl = GDK_CONTROL_MASK;
    switch (item) {
    case PredefinedItem::About: return {};
    case PredefinedItem::Hide: return {GDK_KEY_h, ctrl};
    case PredefinedItem::Quit: return {GDK_KEY_q, ctrl};
    case PredefinedItem::Undo: return {GDK_KEY_z, ctrl};
    case PredefinedItem::Redo: return {GDK_KEY_z, GdkModifierType(ctrl | GDK_SHIFT_MASK)};
    case PredefinedItem::Cut: return {GDK_KEY_x, ctrl};
    case PredefinedItem::Copy: return {GDK_KEY_c, ctrl};
    case PredefinedItem::Paste: return {GDK_KEY_v, ctrl};
    case PredefinedItem::SelectAll: return {GDK_KEY_a, ctrl};
    case PredefinedItem::Minimize: return {GDK_KEY_m, ctrl};
    case PredefinedItem::CloseWindow: return {GDK_KEY_w, ctrl};
    }
    return {};
}

// Owned by the signal connection of one menu entry. Both members are held by value, so the entry
// still works after the Menu and the handler given to build_menu_bar() are gone.
struct Activation {
    MenuItem item;
    MenuActivation handler;
};

GtkWidget* build_item(const MenuItem& item, std::string_view app_name, GtkAccelGroup* accelerators,
                      const MenuActivation& on_activate) {
    // A separator has no label, shortcut or handler, so it skips the steps below.
    if (item.kind == MenuItem::Kind::Separator) return gtk_separator_menu_item_new();
    bool predefined = item.kind == MenuItem::Kind::Predefined;
    std::string title = predefined ? predefined_title(item.predefined, app_name) : item.text;
    GtkWidget* widget = gtk_menu_item_new_with_label(title.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    if (predefined) {
        auto shortcut = predefined_shortcut(item.predefined);
        if (shortcut.key != 0)
            gtk_widget_add_accelerator(widget, "activate", accelerators, shortcut.key, shortcut.modifiers,
                                       GTK_ACCEL_VISIBLE);
    }
    // GLib runs the last lambda when the connection's closure is released, at the latest when the
    // widget is destroyed, and that frees the Activation. The unary plus turns the first lambda
    // into a plain function pointer, which G_CALLBACK can cast.
    g_signal_connect_data(
        widget, "activate",
        G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
            auto* activation = static_cast<Activation*>(data);
            activation->handler(activation->item);
        }),
        new Activation{item, on_activate}, [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
        GConnectFlags(0));
    return widget;
}

} // namespace

GtkWidget* build_menu_bar(const Menu& menu, std::string_view app_name, GtkAccelGroup* accelerators,
                          const MenuActivation& on_activate) {
    GtkWidget* bar = gtk_menu_bar_new();
    for (const auto& submenu : menu.submenus) {
        GtkWidget* top = gtk_menu_item_new_with_label(submenu.title.c_str());
        GtkWidget* items = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(items), accelerators);
        for (const auto& item : submenu.items)
            gtk_menu_shell_append(GTK_MENU_SHELL(items), build_item(item, app_name, accelerators, on_activate));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    // GTK 3 widgets start out hidden, so the finished tree is shown in one go.
    gtk_widget_show_all(bar);
    // The reference is still floating; the container that the bar is added to takes ownership.
    return bar;
}

} // namespace norvalesk::shell::gtk
