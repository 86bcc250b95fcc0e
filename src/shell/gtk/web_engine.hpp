#pragma once

#include "config/assets.hpp"
#include "shell/gtk/app_scheme.hpp"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>

namespace norvalesk::shell::gtk {

enum class AutomationMode { Off, On };

// The one web context of the app (persistent site data, the app scheme) and the settings
// every web view shares.
class WebEngine {
public:
    struct Options {
        std::filesystem::path data_dir;  // site data (localStorage, IndexedDB)
        std::filesystem::path cache_dir;
        const config::AssetTable* assets = nullptr;
        PagePolicy content_security_policy;
        AutomationMode automation = AutomationMode::Off;
    };

    static std::unique_ptr<WebEngine> create(Options options);
    WebEngine(const WebEngine&) = delete;
    WebEngine& operator=(const WebEngine&) = delete;
    ~WebEngine();

    [[nodiscard]] WebKitWebContext* context() const { return m_context; }
    [[nodiscard]] WebKitSettings* settings() const { return m_settings; }
    [[nodiscard]] AutomationMode automation() const { return m_automation; }

private:
    WebEngine(WebKitWebContext* context, WebKitSettings* settings, AutomationMode automation)
        : m_context(context), m_settings(settings), m_automation(automation) {}

    WebKitWebContext* m_context;
    WebKitSettings* m_settings;
    AutomationMode m_automation;
};

} // namespace norvalesk::shell::gtk
