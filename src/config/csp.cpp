#include "config/csp.hpp"

namespace norvalesk::config {

std::string content_security_policy(const AssetTable& assets) {
    std::string scripts = "script-src 'self'";
    for (auto hash : assets.script_hashes()) {
        scripts += ' ';
        scripts += hash;
    }
    // The loopback sources are the recording server's, which serves meeting audio (WebKit's
    // media player cannot read the packed scheme). Frames are refused, so the command bridge
    // can only ever be reached from top-level pages.
    return "default-src 'self'; " + scripts
           + "; style-src 'self' 'unsafe-inline'"
             "; img-src 'self' data: blob: https: http://127.0.0.1:*"
             "; media-src 'self' http://127.0.0.1:* blob:"
             "; font-src 'self' data:"
             "; connect-src 'self' http: https: ws: wss:"
             "; worker-src 'self' blob:"
             "; frame-src 'none'"
             "; object-src 'none'"
             "; base-uri 'self'"
             "; form-action 'self'";
}

} // namespace norvalesk::config
