/*
 * Runs the overlay probe inside a live application and inspects the window it leaves behind,
 * through the shell's interface and through GTK and X directly. The probe blocks a worker thread
 * while this thread turns the main loop it waits for. One probe checks the window's traits and its
 * evidence text, a second must replace that window, and closing must succeed with or without one
 * open.
 */
#include "gate/overlay.hpp"
#include "harness.hpp"
#include "shell/gtk/overlay_window.hpp"

#include <gtest/gtest.h>

#include <future>
#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace norvalesk::testing {
namespace {

// The probe waits for the main loop, so it runs on a thread of its own while the loop turns.
gate::ProbeResult probe(shell::gtk::GtkApplication& app) {
    // The async policy is needed: a deferred task would never become ready and would run inside
    // get(), on the very thread whose loop it waits for. Capturing app by reference holds because
    // get() waits for the result.
    auto running = std::async(std::launch::async, [&app] { return gate::overlay::run(app); });
    // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
    // returns void.
    EXPECT_TRUE(pump_until([&] { return running.wait_for(0s) == std::future_status::ready; }, 20s))
        << "the overlay probe did not finish";
    return running.get();
}

// Whether the window manager shows it on every workspace: sticky in its state, or placed on the
// desktop that stands for all of them (openbox does the latter).
bool sticky(shell::Window& window) {
    auto* shell_window = dynamic_cast<shell::gtk::GtkShellWindow*>(&window);
    if (!shell_window || !shell_window->is_open()) return false;
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(shell_window->gtk_window()));
    // There is no native window until the widget is realized.
    if (!native) return false;
    if ((gdk_window_get_state(native) & GDK_WINDOW_STATE_STICKY) != 0) return true;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(native));
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(display, gdk_x11_window_get_xid(native),
                                         XInternAtom(display, "_NET_WM_DESKTOP", False), 0, 1, False, XA_CARDINAL,
                                         &type, &format, &count, &after, &data) == Success;
    // Xlib hands out format 32 items as unsigned long, 64 bits wide on 64-bit Linux, so the value
    // is cut to 32 bits before comparing. Desktop 0 gives false and 0xFFFFFFFF gives true,
    // whatever the upper half holds.
    const bool all = read && data && count == 1 && format == 32 &&
                     static_cast<std::uint32_t>(*reinterpret_cast<unsigned long*>(data)) == 0xFFFFFFFFU;
    if (data) XFree(data);
    return all;
}

// Whether any menu bar in the widget tree is shown.
bool shows_menu_bar(GtkWidget* widget) {
    if (GTK_IS_MENU_BAR(widget)) return gtk_widget_get_visible(widget);
    if (!GTK_IS_CONTAINER(widget)) return false;
    // The list belongs to the caller but the widgets in it do not, so only the list is freed.
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    bool shown = false;
    for (GList* child = children; child != nullptr && !shown; child = child->next)
        shown = shows_menu_bar(GTK_WIDGET(child->data));
    g_list_free(children);
    return shown;
}

TEST(GateOverlay, OpensOpaqueAtTheTopRightOnEveryWorkspaceAndTheNextProbeReplacesIt) {
    Scenario scenario;
    scenario.pages.push_back({"/overlay.html", "<!doctype html><html><body>overlay</body></html>"});
    scenario.builder.add_component(shell::make_overlay_component());
    scenario.body = [](shell::gtk::GtkApplication& app) {
        // The application menu, set before the overlay opens, is an ordinary window's only.
        ASSERT_TRUE(app.set_menu(shell::Menu{{{"Janela", {shell::MenuItem::standard(shell::PredefinedItem::Minimize)}}}}));
        const auto first = probe(app);
        ASSERT_TRUE(first) << first.error();
        EXPECT_FALSE(first->audio);
        // Plain Xvfb has no compositor: the see-through attempt is refused and the opaque one taken.
        EXPECT_TRUE(first->evidence.starts_with("janela própria 380×200 (lógico) criada e mostrada em ")) << first->evidence;
        // The evidence is checked in two pieces because the measured milliseconds between them
        // change from run to run.
        EXPECT_NE(first->evidence.find(" ms na posição 876,48 (lógica); sempre no topo, sem decorações, sem foco; "
                                       "visível: true · transparência recusada pela plataforma (nenhum compositor "
                                       "em execução no X); janela opaca · interferência visual e latência são a "
                                       "medida; exclusão de captura não é medida nem prometida (regra 26)"),
                  std::string::npos)
            << first->evidence;

        auto overlay = app.window("gate-overlay");
        ASSERT_TRUE(overlay);
        EXPECT_TRUE(overlay->is_always_on_top());
        EXPECT_FALSE(overlay->is_decorated());
        EXPECT_FALSE(overlay->is_resizable());
        EXPECT_FALSE(overlay->is_focused());
        // The window manager applies position and workspace in its own time, so both are polled
        // rather than read once.
        EXPECT_TRUE(pump_until([&] { return overlay->inner_position() == shell::Position{876, 48}; }))
            << overlay->inner_position().x << "," << overlay->inner_position().y;
        EXPECT_TRUE(pump_until([&] { return sticky(*overlay); })) << "the overlay is not on every workspace";
        EXPECT_FALSE(shows_menu_bar(GTK_WIDGET(dynamic_cast<shell::gtk::GtkShellWindow&>(*overlay).gtk_window())))
            << "the application menu sits above the overlay's page";

        const auto second = probe(app);
        ASSERT_TRUE(second) << second.error();
        auto replacement = app.window("gate-overlay");
        ASSERT_TRUE(replacement);
        // Three separate facts make a replacement: a new window object, the old one closed, and a
        // single holder of the label.
        EXPECT_NE(replacement, overlay);
        EXPECT_FALSE(dynamic_cast<shell::gtk::GtkShellWindow&>(*overlay).is_open());
        EXPECT_EQ(std::ranges::count(app.window_labels(), std::string("gate-overlay")), 1);

        ASSERT_TRUE(gate::overlay::close(app));
        // The window may still be listed when close returns, so its label is polled until it is
        // gone; only then does the next call meet the case without an overlay.
        EXPECT_TRUE(pump_until([&] { return !app.window("gate-overlay"); })) << "the overlay did not close";
        EXPECT_TRUE(gate::overlay::close(app)) << "closing without an overlay is a success";
    };
    ASSERT_TRUE(scenario.run());
    EXPECT_FALSE(scenario.timed_out);
}

} // namespace
} // namespace norvalesk::testing
