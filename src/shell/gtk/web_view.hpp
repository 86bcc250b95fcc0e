#pragma once

#include "shell/gtk/command_bridge.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/web_engine.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace norvalesk::shell::gtk {

enum class Transparency { Opaque, Transparent };

struct WebViewHooks {
    std::function<void(const std::string& address)> open_in_system_browser;
    std::function<void()> page_committed;
    std::function<void()> close_requested; // automation's "close window", or a script-opened close
    InvocationRoute route;
};

// One window's web view: the bridge injected into its own top-level documents, the main frame kept
// on the app's origin (frames may load the service's storage addresses), the native half of the bridge,
// and the page's own downloads, saved where the shell decides.
class WebView {
public:
    static std::unique_ptr<WebView> create(const WebEngine& engine, const std::string& window_label,
                                           const std::string& asset_base_url, Transparency transparency,
                                           std::shared_ptr<MainLoopQueue> queue, WebViewHooks hooks);
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;
    ~WebView();

    [[nodiscard]] GtkWidget* widget() const { return GTK_WIDGET(m_view); }
    [[nodiscard]] WebKitWebView* view() const { return m_view; }
    [[nodiscard]] std::string uri() const;

    void load(const std::string& uri);
    // Runs a script in the page when the page is one of the app's own; the result is not awaited.
    void evaluate(const std::string& script);
    void execute_editing_command(const char* command);

private:
    WebView(WebKitWebView* view, WebKitUserContentManager* content, WebViewHooks hooks)
        : m_view(view), m_content(content), m_hooks(std::move(hooks)) {}
    void connect_signals();

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static void on_close(WebKitWebView*, gpointer self);
    static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);

    WebKitWebView* m_view;
    WebKitUserContentManager* m_content;
    WebViewHooks m_hooks;
    std::unique_ptr<CommandBridge> m_bridge;
};

} // namespace norvalesk::shell::gtk
