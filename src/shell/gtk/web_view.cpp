#include "shell/gtk/web_view.hpp"

#include "shell/gtk/bridge_script.hpp"
#include "shell/gtk/download_saver.hpp"
#include "shell/gtk/navigation_policy.hpp"
#include "shell/renderer_choice.hpp"
#include "support/encoding.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace norvalesk::shell::gtk {

namespace {

// Every frame of a view can post to the bridge's message handler, and WebKitGTK does not say which one
// did: only the script injected into the top-level page knows this key, so only it is answered as the page.
std::string new_bridge_key() {
    if (sodium_init() < 0) std::abort(); // no safe random source: nothing here could be trusted
    std::array<std::uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return support::hex_lower(bytes);
}

WebKitUserScript* make_bridge_user_script(const std::string& window_label, const std::string& asset_base_url,
                                          const std::string& key) {
    static const char* const own_pages[] = {"norvalesk://localhost/*", nullptr};
    auto source = bridge_script(window_label, asset_base_url, key, renderer_form_name(current_renderer_form()));
    return webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
}

const char* referrer_of(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    return referrer ? referrer : "";
}

// Only sub-frames may leave the app's origin, and the navigation step cannot tell frames apart:
// the response step can, before anything is shown.
gboolean decide_response_policy(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const char* uri = webkit_uri_response_get_uri(response);
    auto verdict = decide_response(uri ? uri : "",
                                   webkit_response_policy_decision_is_main_frame_main_resource(decision),
                                   webkit_response_policy_decision_is_mime_type_supported(decision));
    if (verdict == ResponseVerdict::Show) {
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    } else if (verdict == ResponseVerdict::Download) {
        webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
    } else {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        std::fprintf(stderr, "[shell] response refused: %s\n", uri ? uri : "");
    }
    return TRUE;
}

} // namespace

std::unique_ptr<WebView> WebView::create(const WebEngine& engine, const std::string& window_label,
                                         const std::string& asset_base_url, Transparency transparency,
                                         std::shared_ptr<MainLoopQueue> queue, WebViewHooks hooks) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto key = new_bridge_key();
    WebKitUserScript* script = make_bridge_user_script(window_label, asset_base_url, key);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    // Each view has its own content manager, so a bridge message always names its view.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context(), "settings",
                                              engine.settings(), "user-content-manager", content,
                                              "is-controlled-by-automation",
                                              engine.automation() == AutomationMode::On, nullptr));
    if (transparency == Transparency::Transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    }
    auto route = hooks.route;
    auto open_link = hooks.open_in_system_browser;
    std::unique_ptr<WebView> result(new WebView(view, content, std::move(hooks)));
    result->m_bridge = std::make_unique<CommandBridge>(view, content, window_label, std::move(key), std::move(queue),
                                                       std::move(route), std::move(open_link));
    result->connect_signals();
    return result;
}

WebView::~WebView() {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(m_view), this);
    g_signal_handlers_disconnect_by_data(m_view, this);
    m_bridge.reset();
    g_object_unref(m_content);
}

void WebView::connect_signals() {
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(m_view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(m_view, "close", G_CALLBACK(on_close), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
    g_signal_connect(webkit_web_view_get_context(m_view), "download-started", G_CALLBACK(on_download_started), this);
}

std::string WebView::uri() const {
    const char* uri = webkit_web_view_get_uri(m_view);
    return uri ? uri : "";
}

void WebView::load(const std::string& uri) { webkit_web_view_load_uri(m_view, uri.c_str()); }

void WebView::evaluate(const std::string& script) {
    if (!is_own_origin(uri())) return;
    webkit_web_view_evaluate_javascript(m_view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void WebView::execute_editing_command(const char* command) { webkit_web_view_execute_editing_command(m_view, command); }

gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return decide_response_policy(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(request);
    auto kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationKind::NewWindow
                                                                      : NavigationKind::SameView;
    switch (decide_navigation({uri, kind, referrer_of(request)})) {
    case NavigationVerdict::Allow:
    case NavigationVerdict::LoadInFrame: webkit_policy_decision_use(decision); break;
    case NavigationVerdict::Download: webkit_policy_decision_download(decision); break;
    case NavigationVerdict::Refuse:
        webkit_policy_decision_ignore(decision);
        std::fprintf(stderr, "[shell] navigation refused: %s\n", uri.c_str());
        break;
    }
    return TRUE;
}

void WebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebView*>(self)->m_hooks.page_committed();
}

// A frame's address passes the navigation step in the main frame too (that step cannot tell frames
// apart). If it fails before its response is refused, the page stays: no error page takes its place.
gboolean WebView::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    if (uri && is_own_origin(uri)) return FALSE;
    std::fprintf(stderr, "[shell] navigation failed: %s: %s\n", uri ? uri : "", error ? error->message : "");
    return TRUE;
}

// Every view hears every download of the shared context: each takes its own, and one that no view
// started is not ours to save (the engine would otherwise save it by its own rules).
void WebView::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    WebKitWebView* owner = webkit_download_get_web_view(download);
    if (owner == static_cast<WebView*>(self)->m_view) take_download(download);
    else if (!owner) webkit_download_cancel(download);
}

GtkWidget* WebView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void WebView::on_close(WebKitWebView*, gpointer self) { static_cast<WebView*>(self)->m_hooks.close_requested(); }

void WebView::on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    const char* uri = webkit_web_view_get_uri(view);
    std::fprintf(stderr, "[shell] the web process of %s ended (reason %d)\n", uri ? uri : "(no page)", int(reason));
}

} // namespace norvalesk::shell::gtk
