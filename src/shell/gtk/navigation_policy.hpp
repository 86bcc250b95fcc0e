#pragma once

#include <string_view>

namespace norvalesk::shell::gtk {

// The scheme and host under which the packed pages are served.
inline constexpr std::string_view app_scheme = "norvalesk";
inline constexpr std::string_view app_origin = "norvalesk://localhost";

// True for addresses on the app's own origin (norvalesk://localhost, any path).
[[nodiscard]] bool is_own_origin(std::string_view uri);

// True for a `blob:` address made by a document of the app's own origin.
[[nodiscard]] bool is_own_blob(std::string_view uri);

// Where a frame may load: an https address, or http on a loopback host (the local stand-in service).
[[nodiscard]] bool is_frame_address(std::string_view uri);

enum class NavigationKind { SameView, NewWindow };
// Whether the person asked for it (a link click or another user gesture) or a script did.
enum class NavigationTrigger { User, Script };
// A followed link, or anything else: a frame's address set by its page, a script, a redirect.
enum class NavigationCause { LinkClick, Other };

struct NavigationRequest {
    std::string_view uri;
    NavigationKind kind = NavigationKind::SameView;
    NavigationTrigger trigger = NavigationTrigger::Script;
    NavigationCause cause = NavigationCause::Other;
    std::string_view referrer; // the request's Referer, empty when it has none
};

// LoadInFrame: loads in whichever frame asked; only a sub-frame can show it, because the response
// check keeps the main frame on the app's origin. Download: the page saves one of its own blobs.
enum class NavigationVerdict { Allow, LoadInFrame, OpenInSystemBrowser, Download, Refuse };

// Views stay on the app's origin; an https address the person asked for goes to the system browser
// unless a document of another origin asked (that is a frame's own link); frames load https and
// loopback http addresses; the page's own blobs are saved as downloads; everything else is refused.
// No request ever opens a second web view.
[[nodiscard]] NavigationVerdict decide_navigation(const NavigationRequest& request);

enum class ResponseVerdict { Show, Download, Refuse };

// The main frame shows only the app's own pages and frames never do. What the main frame's own
// origin sends and the engine cannot show, and the page's own blobs, are saved; a frame's never are.
[[nodiscard]] ResponseVerdict decide_response(std::string_view uri, bool main_frame, bool can_show);

// Whether a download the engine started may be saved: only the app's own pages and blobs, and
// never one that a document of another origin (a frame's) asked for.
[[nodiscard]] bool accepts_download(std::string_view uri, std::string_view referrer);

} // namespace norvalesk::shell::gtk
