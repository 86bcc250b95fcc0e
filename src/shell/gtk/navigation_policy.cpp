#include "shell/gtk/navigation_policy.hpp"

namespace norvalesk::shell::gtk {

namespace {

bool is_https_with_host(std::string_view uri) {
    constexpr std::string_view prefix = "https://";
    if (!uri.starts_with(prefix)) return false;
    auto rest = uri.substr(prefix.size());
    return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
}

} // namespace

bool is_own_origin(std::string_view uri) {
    if (!uri.starts_with(app_origin)) return false;
    // The origin must end here: "norvalesk://localhost.example/" or ":8080" are other origins.
    auto rest = uri.substr(app_origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict decide_navigation(std::string_view uri, NavigationKind kind, NavigationTrigger trigger) {
    if (is_own_origin(uri)) return kind == NavigationKind::SameView ? NavigationVerdict::Allow : NavigationVerdict::Refuse;
    // Sub-frame loads cannot be told apart from main-frame ones here; requiring a gesture keeps
    // iframes and scripts from opening the system browser on their own.
    if (trigger == NavigationTrigger::User && is_https_with_host(uri)) return NavigationVerdict::OpenInSystemBrowser;
    return NavigationVerdict::Refuse;
}

} // namespace norvalesk::shell::gtk
