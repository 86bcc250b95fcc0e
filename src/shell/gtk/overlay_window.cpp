/*
 * Supplies what an overlay window needs from the desktop: the primary monitor's area, a check that
 * transparency can work, and calls that pin or destroy a window. OverlayComponent puts one
 * GtkOverlaySupport into the application's managed state under the OverlaySupport interface. pin()
 * and destroy() take the general Window and cast it down to GtkShellWindow to reach the GTK
 * widget.
 */
#include "shell/gtk/overlay_window.hpp"

#include "shell/application.hpp"
#include "shell/gtk/gtk_window.hpp"

#include <gtk/gtk.h>

namespace norvalesk::shell {

namespace {

// The application menu belongs to ordinary windows; on the overlay it would sit above the page
// and take the presses meant for its drag bar.
void hide_menu_bars(GtkWidget* widget) {
    if (GTK_IS_MENU_BAR(widget)) {
        gtk_widget_hide(widget);
        // Without this, a later gtk_widget_show_all() on the window would bring the bar back.
        gtk_widget_set_no_show_all(widget, TRUE);
        return;
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr; child = child->next) hide_menu_bars(GTK_WIDGET(child->data));
    // Frees only the list; the widgets still belong to their container.
    g_list_free(children);
}

class GtkOverlaySupport final : public OverlaySupport {
public:
    std::optional<Monitor> primary_monitor() override {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) return std::nullopt;
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (monitor == nullptr) return std::nullopt;
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area); // in GDK's logical units
        const double scale = gdk_monitor_get_scale_factor(monitor);
        // Origin and size are both scaled to device pixels: a logical 1920x1080 area at x 1920
        // with scale 2 becomes 3840x2160 at x 3840.
        return Monitor{{area.x * scale, area.y * scale}, {area.width * scale, area.height * scale}, scale};
    }

    Status transparency_available() override {
        GdkScreen* screen = gdk_screen_get_default();
        if (screen == nullptr) return failure("sem tela");
        // Two separate conditions: the RGBA visual lets a window carry alpha, and a running
        // compositor blends it with what lies behind.
        if (gdk_screen_get_rgba_visual(screen) == nullptr) return failure("o servidor X não oferece visual RGBA");
        if (!gdk_screen_is_composited(screen)) return failure("nenhum compositor em execução no X");
        return {};
    }

    Status pin(Window& window) override {
        auto* shell_window = dynamic_cast<gtk::GtkShellWindow*>(&window);
        // The cast gives null for another kind of Window, and gtk_window() is null once the window
        // has been destroyed, so both are ruled out before any GTK call.
        if (shell_window == nullptr || !shell_window->is_open()) return failure("a janela não está aberta");
        GtkWindow* native = shell_window->gtk_window();
        // Keeps the window on every workspace.
        gtk_window_stick(native);
        // No frame means no client-side decoration, and so no shadow drawn around it either.
        gtk_window_set_decorated(native, FALSE);
        // Reaches only the menu bars present now, so a bar installed after pin() stays visible.
        hide_menu_bars(GTK_WIDGET(native));
        return {};
    }

    void destroy(Window& window) override {
        // Another kind of Window is left alone, with nothing reported.
        if (auto* shell_window = dynamic_cast<gtk::GtkShellWindow*>(&window)) shell_window->destroy();
    }
};

class OverlayComponent final : public Component {
public:
    std::string_view module() const override { return "overlay"; }
    void install(Application& app) override {
        (void)app.state().manage<OverlaySupport>(std::make_shared<GtkOverlaySupport>());
    }
    bool handle(Application&, std::string_view, Invocation&) override { return false; }
};

} // namespace

std::unique_ptr<Component> make_overlay_component() { return std::make_unique<OverlayComponent>(); }

} // namespace norvalesk::shell
