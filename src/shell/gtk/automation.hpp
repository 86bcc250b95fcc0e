#pragma once

#include "config/context.hpp"

#include <webkit2/webkit2.h>

#include <functional>

namespace norvalesk::shell::gtk {

// Lets WebKitWebDriver attach to the running app: a new browsing context is answered with an
// existing window's view (the shell never creates views for a driver).
using AutomationViewPicker = std::function<WebKitWebView*()>;

void handle_automation_sessions(WebKitWebContext* context, const config::PackageInfo& package,
                                AutomationViewPicker pick_view);

} // namespace norvalesk::shell::gtk
