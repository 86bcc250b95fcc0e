#include "shell/gtk/web_engine.hpp"

#include "shell/gtk/app_scheme.hpp"

#include <cstdlib>
#include <string_view>

namespace norvalesk::shell::gtk {

std::unique_ptr<WebEngine> WebEngine::create(Options options) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", options.data_dir.c_str(), "base-cache-directory", options.cache_dir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_app_scheme(context, *options.assets, std::move(options.content_security_policy));
    if (options.automation == AutomationMode::On) webkit_web_context_set_automation_allowed(context, TRUE);

    // Developer tools are not offered, and pages never open windows of their own.
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, "enable-javascript", TRUE, nullptr);
    return std::unique_ptr<WebEngine>(new WebEngine(context, settings, options.automation));
}

WebEngine::~WebEngine() {
    g_object_unref(m_settings);
    g_object_unref(m_context);
}

} // namespace norvalesk::shell::gtk
