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

// Each page's process measures its own memory by parsing /proc/self/smaps on its main thread,
// every 30 s by default: with the thousands of mappings of a page's heap that took 55 ms, a frame
// dropped twice a minute while an answer streamed. Pressure on the system's memory still reaches
// the process at once; only its own measuring is made rarer.
constexpr double page_memory_poll_interval_s = 300;

WebKitWebContext* new_web_context(WebKitWebsiteDataManager* data) {
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_poll_interval(memory, page_memory_poll_interval_s);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    return context;
}

} // namespace

std::unique_ptr<WebEngine> WebEngine::create(Options options) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", options.data_dir.c_str(), "base-cache-directory", options.cache_dir.c_str(), nullptr);
    WebKitWebContext* context = new_web_context(data);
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
