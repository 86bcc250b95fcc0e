/*
 * Answers WebKit's automation sessions for a web context. When a session starts, it is told the
 * application's name and version and given a handler that returns an existing view when the driver
 * asks for a window. One AutomationState, filled before the signal is connected, serves every
 * session of the context.
 */
#include "shell/gtk/automation.hpp"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace norvalesk::shell::gtk {

namespace {

struct AutomationState {
    std::string name;
    guint64 version[3] = {0, 0, 0};
    AutomationViewPicker pick_view;
};

// Reads up to three dot-separated numbers and stops at the first thing that does not fit, leaving
// the remaining parts as they were: "1.4.2-beta" gives 1, 4, 2, and "2.1" gives 2, 1, 0 from the
// zeros passed in.
void parse_version(std::string_view text, guint64 (&parts)[3]) {
    for (auto& part : parts) {
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), part);
        if (error != std::errc()) return;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (text.empty() || text.front() != '.') return;
        text.remove_prefix(1);
    }
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* view = static_cast<AutomationState*>(data)->pick_view();
    if (!view) std::fprintf(stderr, "[shell] automation asked for a window, but none is open\n");
    return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* state = static_cast<AutomationState*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, state->name.c_str());
    webkit_application_info_set_version(info, state->version[0], state->version[1], state->version[2]);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), state);
}

} // namespace

void handle_automation_sessions(WebKitWebContext* context, const config::PackageInfo& package,
                                AutomationViewPicker pick_view) {
    auto* state = new AutomationState{package.name, {0, 0, 0}, std::move(pick_view)};
    parse_version(package.version, state->version);
    // The connection owns the state and deletes it when the handler is disconnected or the context
    // goes; sessions only borrow the pointer.
    g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started), state,
                          [](gpointer data, GClosure*) { delete static_cast<AutomationState*>(data); },
                          GConnectFlags(0));
}

} // namespace norvalesk::shell::gtk
