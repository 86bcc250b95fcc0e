#pragma once

#include <string_view>

namespace norvalesk::shell::gtk {

// The scheme and host under which the packed pages are served.
inline constexpr std::string_view app_scheme = "norvalesk";
inline constexpr std::string_view app_origin = "norvalesk://localhost";

// True for addresses on the app's own origin (norvalesk://localhost, any path).
[[nodiscard]] bool is_own_origin(std::string_view uri);

enum class NavigationKind { SameView, NewWindow };
// Whether the person asked for it (a link click or another user gesture) or a script did.
enum class NavigationTrigger { User, Script };
enum class NavigationVerdict { Allow, OpenInSystemBrowser, Refuse };

// Views stay on the app's origin; an https address the person asked for goes to the system
// browser; everything else is refused. No request ever opens a second web view.
[[nodiscard]] NavigationVerdict decide_navigation(std::string_view uri, NavigationKind kind,
                                                  NavigationTrigger trigger);

} // namespace norvalesk::shell::gtk
