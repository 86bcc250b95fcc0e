#include "config/csp.hpp"

namespace norvalesk::config {

namespace {

// The service's signed storage addresses: https, or the local stand-in on loopback. WebKit's source
// grammar has no IPv6 literals (it drops "http://[::1]:*" as invalid), so the stand-in is reached by name
// or by 127.0.0.1.
constexpr std::string_view storage_sources = "https: http://127.0.0.1:* http://localhost:*";

} // namespace

std::string content_security_policy(const AssetTable& assets, std::string_view page_key) {
    const bool previews = page_key == document_preview_page;
    std::string scripts = "script-src 'self'";
    for (auto hash : assets.script_hashes()) {
        scripts += ' ';
        scripts += hash;
    }
    std::string images = "; img-src 'self' data: blob: ";
    images += previews ? storage_sources : "https: http://127.0.0.1:*";
    std::string frames = "; frame-src ";
    frames += previews ? storage_sources : "'none'";
    // The 127.0.0.1 media source is the recording server's, which serves meeting audio (WebKit's media
    // player cannot read the packed scheme).
    return "default-src 'self'; " + scripts
           + "; style-src 'self' 'unsafe-inline'" + images
           + "; media-src 'self' http://127.0.0.1:* blob:"
             "; font-src 'self' data:"
             "; connect-src 'self' http: https: ws: wss:"
             "; worker-src 'self' blob:"
           + frames
           + "; object-src 'none'"
             "; base-uri 'self'"
             "; form-action 'self'";
}

} // namespace norvalesk::config
