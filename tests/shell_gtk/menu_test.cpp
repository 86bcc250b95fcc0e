/*
 * Tests the application menu on live GTK windows: its structure, its keyboard shortcuts, its
 * events and its effect on the run. Each test installs the same menu from inside a scenario body,
 * then inspects the widgets directly or activates items and accelerators through GTK. The effects
 * arrive through the main loop, the window system or the web process, so they are awaited by
 * pumping and not read at once. Failures inside a body do not stop the scenario, which still ends
 * in its own way.
 */
#include "harness.hpp"

#include <gtest/gtest.h>

namespace norvalesk::testing {
namespace {

using shell::MenuItem;
using shell::PredefinedItem;

// Mixes standard items with two custom ones. "later" is created disabled, and "gate-panel" is the
// id that listeners are expected to hear.
shell::Menu app_menu() {
    return {{
        {"Norvalesk",
         {MenuItem::standard(PredefinedItem::About), MenuItem::separator(), MenuItem::standard(PredefinedItem::Hide),
          MenuItem::standard(PredefinedItem::Quit)}},
        {"Editar",
         {MenuItem::standard(PredefinedItem::Undo), MenuItem::standard(PredefinedItem::Redo), MenuItem::separator(),
          MenuItem::standard(PredefinedItem::Cut), MenuItem::standard(PredefinedItem::Copy),
          MenuItem::standard(PredefinedItem::Paste), MenuItem::standard(PredefinedItem::SelectAll)}},
        {"Janela",
         {MenuItem::custom("gate-panel", "Gate do desktop"), MenuItem::custom("later", "Mais tarde", false),
          MenuItem::separator(), MenuItem::standard(PredefinedItem::Minimize),
          MenuItem::standard(PredefinedItem::CloseWindow)}},
    }};
}

GtkWidget* menu_bar_of(shell::gtk::GtkShellWindow& window) {
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(window.gtk_window()));
    // GTK hands out a new list of borrowed widgets, so the list is freed and the widgets are not.
    // The bar is expected as the box's first child; any other first child means no menu.
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    GtkWidget* first = children ? GTK_WIDGET(children->data) : nullptr;
    g_list_free(children);
    return first && GTK_IS_MENU_BAR(first) ? first : nullptr;
}

std::vector<std::string> labels_of(GtkWidget* shell) {
    std::vector<std::string> labels;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* each = children; each; each = each->next) {
        const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(each->data));
        labels.emplace_back(label ? label : "-");
    }
    g_list_free(children);
    return labels;
}

GtkWidget* find_item(shell::gtk::GtkShellWindow& window, std::string_view title) {
    GtkWidget* bar = menu_bar_of(window);
    if (!bar) return nullptr;
    GtkWidget* found = nullptr;
    GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
    // Looks one level below the bar. Both loops stop through their conditions and not by an early
    // return, so the lists are freed when a match is found as well.
    for (GList* top = tops; top && !found; top = top->next) {
        GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top->data));
        GList* items = gtk_container_get_children(GTK_CONTAINER(submenu));
        for (GList* item = items; item && !found; item = item->next) {
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item->data));
            if (label && title == label) found = GTK_WIDGET(item->data);
        }
        g_list_free(items);
    }
    g_list_free(tops);
    return found;
}

bool press(shell::gtk::GtkShellWindow& window, guint key, GdkModifierType modifiers) {
    // Goes straight to the window's accelerator groups, with no real key event, so the window need
    // not have the focus. The answer is false when no accelerator took the key.
    return gtk_accel_groups_activate(G_OBJECT(window.gtk_window()), key, modifiers);
}

shell::WindowOptions gate_options() {
    shell::WindowOptions options;
    options.label = "gate-panel";
    options.page = "gate.html";
    return options;
}

TEST(Menu, EveryWindowGetsTheBarWithStandardTitles) {
    Scenario scenario;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        EXPECT_FALSE(menu_bar_of(*main));
        ASSERT_TRUE(app.set_menu(app_menu()));
        // One window exists before the menu is set and one is created after it, so both ways of
        // getting a bar are covered.
        ASSERT_TRUE(app.create_window(gate_options()));
        for (const char* label : {"main", "gate-panel"}) {
            GtkWidget* bar = menu_bar_of(*app.gtk_window(label));
            ASSERT_TRUE(bar) << label;
            EXPECT_EQ(labels_of(bar), (std::vector<std::string>{"Norvalesk", "Editar", "Janela"})) << label;
        }
        // The standard titles are built in, three of them with the package name from the test
        // context; "Gate do desktop" is the custom text as given.
        for (const char* title : {"About Norvalesk", "Hide Norvalesk", "Quit Norvalesk", "Undo", "Redo", "Cut",
                                  "Copy", "Paste", "Select All", "Minimize", "Close Window", "Gate do desktop"})
            EXPECT_TRUE(find_item(*main, title)) << title;
        EXPECT_FALSE(gtk_widget_get_sensitive(find_item(*main, "Mais tarde")));
        // Installing again replaces the bar instead of adding a second one.
        ASSERT_TRUE(app.set_menu(app_menu()));
        GtkWidget* box = gtk_bin_get_child(GTK_BIN(main->gtk_window()));
        GList* children = gtk_container_get_children(GTK_CONTAINER(box));
        // The two children are the bar and the window's content. A second bar would make it three.
        EXPECT_EQ(g_list_length(children), 2u);
        g_list_free(children);
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

TEST(Menu, EditShortcutsActOnTheFocusedField) {
    constexpr auto ctrl = GDK_CONTROL_MASK;
    struct Step {
        guint key;
        GdkModifierType modifiers;
        const char* value_after;
    };
    // Each step starts from the state the last one left. Selecting all changes no text, so the
    // following cut proves it by emptying the field. At the end "abcabc" is selected, copied and
    // pasted over itself: had the copy failed, the older clipboard text would leave "abc", and
    // without the selection the text would grow.
    const Step steps[] = {
        {GDK_KEY_a, ctrl, "abc"},
        {GDK_KEY_x, ctrl, ""},
        {GDK_KEY_z, ctrl, "abc"},
        {GDK_KEY_z, GdkModifierType(ctrl | GDK_SHIFT_MASK), ""},
        {GDK_KEY_v, ctrl, "abc"},
        {GDK_KEY_v, ctrl, "abcabc"},
        {GDK_KEY_a, ctrl, "abcabc"},
        {GDK_KEY_c, ctrl, "abcabc"},
        {GDK_KEY_v, ctrl, "abcabc"},
    };
    Scenario scenario;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(app.set_menu(app_menu()));
        ASSERT_TRUE(wait_for_page(*main, "/login.html"));
        // The focus is set from the outside in: the window, then the web view widget, then the
        // field in the page. Edit commands act on whatever is focused, so a gap in this chain
        // would send them elsewhere.
        ASSERT_TRUE(main->set_focus());
        ASSERT_TRUE(pump_until([&] { return main->is_focused(); }));
        gtk_widget_grab_focus(main->web_view()->widget());
        ASSERT_TRUE(evaluate(*main, "document.getElementById('field').focus(); return true;"));
        // A failed evaluation becomes JSON null, which equals none of the expected strings, so the
        // wait goes on.
        auto value = [&] { return evaluate(*main, "return document.getElementById('field').value;").value_or(Json()); };
        int index = 0;
        for (const auto& step : steps) {
            ASSERT_TRUE(press(*main, step.key, step.modifiers)) << "step " << index;
            // The accelerator returns before the web process has edited the field, so the value is
            // asked for repeatedly.
            EXPECT_TRUE(pump_until([&] { return value() == step.value_after; }, 3s))
                << "step " << index << ": " << value().dump();
            ++index;
        }
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

TEST(Menu, WindowShortcutsMinimizeHideAndClose) {
    Scenario scenario;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(app.set_menu(app_menu()));
        ASSERT_TRUE(app.create_window(gate_options()));
        auto gate = app.gtk_window("gate-panel");
        ASSERT_TRUE(pump_until([&] { return main->is_visible() && gate->is_visible(); }));

        ASSERT_TRUE(press(*gate, GDK_KEY_m, GDK_CONTROL_MASK));
        ASSERT_TRUE(pump_until([&] { return gate->is_minimized(); }));
        // Minimize concerns only the window whose shortcut was used, unlike Hide below, which is
        // pressed in one window and minimizes both.
        EXPECT_FALSE(main->is_minimized());
        // Focusing the window must also restore it, so that the Hide step starts with both windows
        // shown.
        ASSERT_TRUE(gate->set_focus());
        ASSERT_TRUE(pump_until([&] { return !gate->is_minimized(); }));

        ASSERT_TRUE(press(*main, GDK_KEY_h, GDK_CONTROL_MASK));
        EXPECT_TRUE(pump_until([&] { return main->is_minimized() && gate->is_minimized(); }));

        // The gate window is still minimized here, so closing must work in that state too, and
        // must leave the main window open.
        ASSERT_TRUE(press(*gate, GDK_KEY_w, GDK_CONTROL_MASK));
        EXPECT_TRUE(pump_until([&] { return !gate->is_open(); }));
        EXPECT_TRUE(main->is_open());
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

TEST(Menu, CustomItemsReachEveryListenerAndAboutOpensADialog) {
    // Declared before the scenario because the listeners kept by its builder hold a reference to
    // it.
    std::vector<std::string> heard;
    Scenario scenario;
    for (const char* name : {"first", "second"})
        scenario.builder.add_menu_listener([&heard, name](shell::Application&, const shell::MenuEvent& event) {
            heard.push_back(std::string(name) + ":" + event.id);
        });
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(app.set_menu(app_menu()));
        gtk_menu_item_activate(GTK_MENU_ITEM(find_item(*main, "Gate do desktop")));
        ASSERT_TRUE(pump_until([&] { return heard.size() == 2; }));
        // Both listeners hear the one activation, in the order they were added.
        EXPECT_EQ(heard, (std::vector<std::string>{"first:gate-panel", "second:gate-panel"}));

        gtk_menu_item_activate(GTK_MENU_ITEM(find_item(*main, "About Norvalesk")));
        GtkWindow* about = nullptr;
        // The dialog belongs to no window list of the shell, so it is searched for among all GTK
        // toplevels. The search repeats until it is visible.
        ASSERT_TRUE(pump_until([&] {
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* each = toplevels; each; each = each->next)
                if (GTK_IS_ABOUT_DIALOG(each->data) && gtk_widget_get_visible(GTK_WIDGET(each->data)))
                    about = GTK_WINDOW(each->data);
            g_list_free(toplevels);
            return about != nullptr;
        }));
        EXPECT_STREQ(gtk_about_dialog_get_program_name(GTK_ABOUT_DIALOG(about)), "Norvalesk");
        EXPECT_STREQ(gtk_about_dialog_get_version(GTK_ABOUT_DIALOG(about)), "0.2.33");
        // The dialog must be attached to the window whose menu opened it.
        EXPECT_EQ(gtk_window_get_transient_for(about), main->gtk_window());
        // The count is still two: About is handled by the shell and does not reach the listeners.
        EXPECT_EQ(heard.size(), 2u);
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

TEST(Menu, QuitEndsTheRun) {
    Scenario scenario;
    // The harness does not exit after the body here, so only the Quit shortcut or the watchdog can
    // end the run.
    scenario.end = Scenario::End::ByItself;
    scenario.watchdog = 20s;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        ASSERT_TRUE(app.set_menu(app_menu()));
        ASSERT_TRUE(press(*app.gtk_window("main"), GDK_KEY_q, GDK_CONTROL_MASK));
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
    // The watchdog ends a run with the same exit code 0, so the status alone would not show that
    // Quit had no effect.
    EXPECT_FALSE(scenario.timed_out);
}

} // namespace
} // namespace norvalesk::testing
