// The yardstick for the cold-start benchmark: the least a WebKitGTK program does to show a page
// of its own. One GtkWindow, one WebKitWebView, an empty page served by a trivial custom
// scheme. At load-finished it prints the time since the process started and, unless asked to
// stay (as under a web driver), quits. With --bridge the page also gets the least command bridge:
// `window.__NORVALESK__.invoke` posts its JSON to a script message handler that answers a fixed
// JSON text at once, inside the signal, which is the engine's own floor for a command round trip.
// With --pages DIR it shows DIR's login.html instead, its files served as they are: the engine's
// own cost for the product's page, without the shell around it.
//
//   bench_bare_webview [--automation] [--stay] [--bridge] [--pages DIR]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct Bare {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool stay = false;
};

// Seconds since boot at which this process started, from /proc (clock ticks).
double process_start_boottime() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Field 3 (state) is the first after the command name; starttime is field 22.
    for (int index = 3; index < 22 && fields >> field; ++index) {}
    unsigned long long ticks = 0;
    fields >> ticks;
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double boottime_now() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void serve_empty_page(WebKitURISchemeRequest* request, gpointer) {
    static const char page[] = "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
                               "<body></body></html>";
    GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
    g_object_unref(stream);
}

std::string g_pages; // the folder served, or empty for the empty page

const char* content_type_of(const std::string& path) {
    auto ends = [&](const char* suffix) {
        const std::size_t length = std::strlen(suffix);
        return path.size() >= length && path.compare(path.size() - length, length, suffix) == 0;
    };
    if (ends(".html")) return "text/html";
    if (ends(".js") || ends(".mjs")) return "text/javascript";
    if (ends(".css")) return "text/css";
    if (ends(".woff2")) return "font/woff2";
    if (ends(".png")) return "image/png";
    if (ends(".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    std::ifstream in(g_pages + (path == "/index.html" ? std::string("/login.html") : path), std::ios::binary);
    if (path.find("..") != std::string::npos || !in) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* bytes = new std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GBytes* data = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                              [](gpointer text) { delete static_cast<std::string*>(text); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(data)),
                                     content_type_of(path == "/index.html" ? "/login.html" : path));
    g_bytes_unref(data);
    g_object_unref(stream);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* bare = static_cast<Bare*>(data);
    std::printf("load-finished %.1f ms\n", (boottime_now() - process_start_boottime()) * 1000.0);
    std::fflush(stdout);
    if (!bare->stay) gtk_main_quit();
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "\"bare\"");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

void add_bridge(WebKitUserContentManager* content) {
    static const char source[] =
        "(() => { const channel = window.webkit.messageHandlers.norvalesk;"
        " const post = channel.postMessage.bind(channel);"
        " window.__NORVALESK__ = Object.freeze({ invoke: (command, args) =>"
        " post(JSON.stringify({ command: String(command), args: args === undefined ? {} : args }))"
        ".then((answer) => (typeof answer === 'string' ? JSON.parse(answer) : null)) }); })();";
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "norvalesk", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::norvalesk", G_CALLBACK(on_bridge_message), nullptr);
    WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Bare*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

} // namespace

int main(int argc, char** argv) {
    bool automation = false;
    bool bridge = false;
    Bare bare;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) automation = true;
        if (std::strcmp(argv[i], "--stay") == 0) bare.stay = true;
        if (std::strcmp(argv[i], "--bridge") == 0) bridge = true;
        if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) g_pages = argv[++i];
    }
    bare.stay = bare.stay || automation;

    gtk_init(&argc, &argv);

    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "bench", g_pages.empty() ? serve_empty_page : serve_page_file,
                                           nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
    // The pages' module scripts are cross-origin loads to the engine.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &bare);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (bridge) add_bridge(content);
    bare.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             content, "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    bare.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(bare.window), "bare");
    gtk_window_set_default_size(GTK_WINDOW(bare.window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(bare.window), GTK_WIDGET(bare.view));
    g_signal_connect(bare.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(bare.view, "load-changed", G_CALLBACK(on_load_changed), &bare);
    webkit_web_view_load_uri(bare.view, "bench://localhost/index.html");
    gtk_widget_show_all(bare.window);

    gtk_main();
    g_object_unref(context);
    return 0;
}
