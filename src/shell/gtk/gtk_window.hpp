#pragma once

#include "config/context.hpp"
#include "shell/gtk/web_view.hpp"
#include "shell/menu.hpp"
#include "shell/window.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace norvalesk::shell::gtk {

// What a window tells the application about itself.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual void window_destroyed(const std::string& label) = 0;
    virtual void page_committed(const std::string& label) = 0;
    virtual void menu_activated(const std::string& label, const MenuItem& item) = 0;
};

// A top-level GTK window holding an optional menu bar above its web view. The object outlives
// the widget: once the window is destroyed, queries answer defaults and actions fail.
class GtkShellWindow final : public Window {
public:
    struct Parts {
        WindowHost* host;
        const WebEngine* engine;
        std::string asset_base_url;
        std::shared_ptr<MainLoopQueue> queue;
        WebViewHooks hooks;
        config::WindowIcon icon;
        const Menu* menu = nullptr; // the app's menu bar, if one is set
        std::string app_name;
    };

    [[nodiscard]] static Result<std::shared_ptr<GtkShellWindow>> create(const WindowOptions& options, Parts parts);
    ~GtkShellWindow() override;

    [[nodiscard]] std::string label() const override { return m_label; }
    [[nodiscard]] std::string title() const override;
    [[nodiscard]] std::string url() const override;
    [[nodiscard]] Size inner_size() const override;
    [[nodiscard]] Size outer_size() const override;
    [[nodiscard]] Position inner_position() const override;
    [[nodiscard]] Position outer_position() const override;
    [[nodiscard]] double scale_factor() const override;
    [[nodiscard]] bool is_focused() const override;
    [[nodiscard]] bool is_visible() const override;
    [[nodiscard]] bool is_maximized() const override;
    [[nodiscard]] bool is_minimized() const override;
    [[nodiscard]] bool is_decorated() const override;
    [[nodiscard]] bool is_resizable() const override;
    [[nodiscard]] bool is_always_on_top() const override;

    [[nodiscard]] Status set_focus() override;
    [[nodiscard]] Status close() override;
    [[nodiscard]] Status start_dragging() override;
    [[nodiscard]] Status toggle_maximize() override;

    // Main thread, for the shell itself.
    [[nodiscard]] bool is_open() const { return m_window != nullptr; }
    [[nodiscard]] GtkWindow* gtk_window() const { return m_window; }
    [[nodiscard]] WebView* web_view() const { return m_web_view.get(); }
    // Keeps the page's size: the window grows by the bar's height.
    void install_menu(const Menu& menu, std::string_view app_name);
    void minimize();
    void destroy();

private:
    explicit GtkShellWindow(std::string label) : m_label(std::move(label)) {}
    [[nodiscard]] Status closed_error() const;
    void on_destroyed();
    [[nodiscard]] int menu_bar_height() const;
    [[nodiscard]] Size content_size() const;
    void apply_minimum_size();

    std::string m_label;
    WindowHost* m_host = nullptr;
    GtkWindow* m_window = nullptr;
    GtkWidget* m_box = nullptr;
    GtkWidget* m_menu_bar = nullptr;
    GtkAccelGroup* m_accelerators = nullptr;
    std::unique_ptr<WebView> m_web_view;
    Size m_requested_size;                // of the page, without the menu bar
    std::optional<Size> m_minimum_size;   // likewise
    GdkWindowState m_state = GdkWindowState(0);
    bool m_always_on_top = false;
    struct Press {
        double x_root = 0;
        double y_root = 0;
        guint32 time = GDK_CURRENT_TIME;
    };
    std::optional<Press> m_last_press; // of the primary button on the page: where a drag starts from
};

} // namespace norvalesk::shell::gtk
