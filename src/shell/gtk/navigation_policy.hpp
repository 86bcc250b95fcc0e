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

// What the system browser may be handed: an https address with a host.
[[nodiscard]] bool is_browser_address(std::string_view uri);

enum class NavigationKind { SameView, NewWindow };

struct NavigationRequest {
    std::string_view uri;
    NavigationKind kind = NavigationKind::SameView;
    std::string_view referrer; // the request's Referer, empty when it has none
};

// LoadInFrame: loads in whichever frame asked; only a sub-frame can show it, because the response
// check keeps the main frame on the app's origin. Download: the page saves one of its own blobs.
enum class NavigationVerdict { Allow, LoadInFrame, Download, Refuse };

// Views stay on the app's origin; frames load https and loopback http addresses; the page's own
// blobs are saved as downloads; everything else is refused. No navigation opens the system browser
// or a second web view: the engine does not say which frame started a navigation, and a framed
// document sets its own Referer (or none), so the page's links reach the browser through the
// bridge instead, from the top-level document's own clicks.
[[nodiscard]] NavigationVerdict decide_navigation(const NavigationRequest& request);

enum class ResponseVerdict { Show, Download, Refuse };

// The main frame shows only the app's own pages and frames never do. What the main frame's own
// origin sends and the engine cannot show, and the page's own blobs, are saved; a frame's never are.
[[nodiscard]] ResponseVerdict decide_response(std::string_view uri, bool main_frame, bool can_show);

// Whether a download the engine started may be saved: only the app's own pages and blobs, and
// never one that a document of another origin (a frame's) asked for.
[[nodiscard]] bool accepts_download(std::string_view uri, std::string_view referrer);

} // namespace norvalesk::shell::gtk
