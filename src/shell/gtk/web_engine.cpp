#include "shell/gtk/web_engine.hpp"

#include "shell/gtk/app_scheme.hpp"

#include <cstdlib>
#include <string_view>

namespace norvalesk::shell::gtk {

namespace {

// The document preview shows PDFs in a frame through the engine's own PDF.js viewer. WebKitGTK 2.50
// turns it on but still files it as a feature in testing, so the choice is made here, not left to a default.
void enable_pdf_viewer(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::string_view(webkit_feature_get_identifier(feature)) == "PDFJSViewer")
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
}

} // namespace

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
    enable_pdf_viewer(settings);
    return std::unique_ptr<WebEngine>(new WebEngine(context, settings, options.automation));
}

WebEngine::~WebEngine() {
    g_object_unref(m_settings);
    g_object_unref(m_context);
}

} // namespace norvalesk::shell::gtk
