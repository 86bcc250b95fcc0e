#include "shell/gtk/navigation_policy.hpp"

#include "support/loopback.hpp"

#include <algorithm>

namespace norvalesk::shell::gtk {

namespace {

// The authority of a `scheme://authority/...` address, empty when the address has another scheme.
std::string_view authority_after(std::string_view uri, std::string_view prefix) {
    if (!uri.starts_with(prefix)) return {};
    auto rest = uri.substr(prefix.size());
    return rest.substr(0, rest.find_first_of("/?#"));
}

bool is_https_with_host(std::string_view uri) { return !authority_after(uri, "https://").empty(); }

bool is_port(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_loopback_http(std::string_view uri) {
    auto authority = authority_after(uri, "http://");
    // No user info: "127.0.0.1@example.com" names example.com.
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    auto host_end = authority.starts_with('[') ? authority.find(']') + 1 : authority.rfind(':');
    if (host_end == 0) return false; // "[" without its "]"
    auto host = authority.substr(0, host_end);
    auto port = authority.substr(std::min(host_end, authority.size()));
    if (!port.empty() && (port.front() != ':' || !is_port(port.substr(1)))) return false;
    return support::is_loopback_host(host);
}

} // namespace

bool is_own_origin(std::string_view uri) {
    if (!uri.starts_with(app_origin)) return false;
    // The origin must end here: "norvalesk://localhost.example/" or ":8080" are other origins.
    auto rest = uri.substr(app_origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_own_blob(std::string_view uri) {
    constexpr std::string_view blob = "blob:";
    return uri.starts_with(blob) && is_own_origin(uri.substr(blob.size()));
}

bool is_frame_address(std::string_view uri) { return is_https_with_host(uri) || is_loopback_http(uri); }

bool is_browser_address(std::string_view uri) { return is_https_with_host(uri); }

NavigationVerdict decide_navigation(const NavigationRequest& request) {
    using enum NavigationVerdict;
    if (is_own_origin(request.uri)) return request.kind == NavigationKind::SameView ? Allow : Refuse;
    // Only a document of the app's origin can make such a blob; the page saves it with a link's
    // download attribute, from a script, after an await (so with no gesture left). The main frame
    // only ever holds the app's pages, so a Referer of another origin means a frame asked.
    if (is_own_blob(request.uri)) {
        const bool from_frame = !request.referrer.empty() && !is_own_origin(request.referrer);
        return request.kind == NavigationKind::SameView && !from_frame ? Download : Refuse;
    }
    // A followed link or an address set by a page: the main frame's response check stops what is
    // not the app's, so only a frame can end up showing it.
    if (request.kind == NavigationKind::SameView && is_frame_address(request.uri)) return LoadInFrame;
    return Refuse;
}

ResponseVerdict decide_response(std::string_view uri, bool main_frame, bool can_show) {
    if (main_frame && is_own_blob(uri)) return ResponseVerdict::Download;
    if (main_frame != is_own_origin(uri)) return ResponseVerdict::Refuse;
    if (!can_show) return main_frame ? ResponseVerdict::Download : ResponseVerdict::Refuse;
    return ResponseVerdict::Show;
}

bool accepts_download(std::string_view uri, std::string_view referrer) {
    if (!referrer.empty() && !is_own_origin(referrer)) return false;
    return is_own_blob(uri) || is_own_origin(uri);
}

} // namespace norvalesk::shell::gtk
