#pragma once

#include "shell/application.hpp"
#include "shell/audio_asset_server.hpp"
#include "shell/builder.hpp"
#include "shell/event_registry.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/web_engine.hpp"
#include "shell/router.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvalesk::shell::gtk {

// The application over GTK's main loop: windows by label, the menu, events to pages and the
// command route. Everything here runs on the main thread unless the interface says otherwise.
class GtkApplication final : public Application, private WindowHost {
public:
    // GTK must be initialised already.
    [[nodiscard]] static Result<std::unique_ptr<GtkApplication>> create(config::AppContext context, LaunchOptions options,
                                                          Builder& builder);
    GtkApplication(const GtkApplication&) = delete;
    GtkApplication& operator=(const GtkApplication&) = delete;
    ~GtkApplication() override;

    // Runs the loop until the last window closes or exit() is called.
    [[nodiscard]] Status run(const StartUpHook& hook);
    [[nodiscard]] int exit_status() const { return m_exit_status.value_or(0); }

    [[nodiscard]] const config::AppContext& context() const override { return m_context; }
    [[nodiscard]] const std::filesystem::path& app_data_dir() const override { return m_data_dir; }
    [[nodiscard]] std::shared_ptr<Window> window(std::string_view label) override;
    [[nodiscard]] std::vector<std::string> window_labels() override;
    [[nodiscard]] Result<std::shared_ptr<Window>> create_window(const WindowOptions& options) override;
    [[nodiscard]] Status set_menu(const Menu& menu) override;
    void emit(std::string_view event, OrderedJson payload) override;
    void post(std::function<void()> work) override;
    [[nodiscard]] Runtime& runtime() override { return m_runtime; }
    [[nodiscard]] std::string asset_url(const std::filesystem::path& file) const override;
    [[nodiscard]] Status restart() override;
    void exit(int status) override;

    // For the shell's own tests and tools.
    [[nodiscard]] std::shared_ptr<GtkShellWindow> gtk_window(std::string_view label) const;
    [[nodiscard]] const EventRegistry& events() const { return m_events; }

private:
    GtkApplication(config::AppContext context, LaunchOptions options, Builder& builder);

    void window_destroyed(const std::string& label) override;
    void page_committed(const std::string& label) override;
    void menu_activated(const std::string& label, const MenuItem& item) override;

    void run_predefined(PredefinedItem item, const std::string& label);
    void show_about(GtkShellWindow& parent);
    void deliver(const std::string& event, const OrderedJson& payload);
    void open_in_system_browser(const std::string& address);
    [[nodiscard]] WebKitWebView* view_for_automation() const;
    void quit_loop();

    config::AppContext m_context;
    LaunchOptions m_options;
    std::filesystem::path m_data_dir;
    std::string m_executable; // resolved at start: an update may replace the file later
    std::shared_ptr<MainLoopQueue> m_queue;
    EventRegistry m_events;
    std::vector<std::unique_ptr<Component>> m_components;
    std::vector<MenuListener> m_menu_listeners;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<AudioAssetServer> m_audio;
    std::unique_ptr<WebEngine> m_engine;
    std::vector<std::shared_ptr<GtkShellWindow>> m_windows; // open windows, oldest first
    std::optional<Menu> m_menu;
    std::optional<int> m_exit_status;
    bool m_loop_running = false;
    bool m_started = false;
    // Last, so it stops first: its tasks may still reach the members above.
    Runtime m_runtime;
};

} // namespace norvalesk::shell::gtk
