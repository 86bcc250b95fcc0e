#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::google_login {

inline constexpr std::size_t max_head_bytes = 8192;
inline constexpr std::uint64_t max_body_bytes = 16384;

struct RequestHead {
    std::string method;
    std::string target;
    std::vector<std::string> header_lines; // the pieces after the request line, unparsed
};

// True once the bytes read so far end the head (CR LF CR LF).
bool head_complete(std::string_view bytes);

// Decodes the head (invalid UTF-8 becomes U+FFFD) and reads method and target; nullopt when
// either is missing.
std::optional<RequestHead> parse_head(std::string_view bytes);

// The first header line named content-length (any case, nothing before the colon) whose value
// is a decimal number; 0 when none qualifies.
std::uint64_t content_length(const std::vector<std::string>& header_lines);

// The Host header's value, trimmed; nullopt when there is none.
std::optional<std::string> host_header(const std::vector<std::string>& header_lines);

// Only the relay's own loopback names with its port are served, so a page on another site
// cannot reach the relay through a rebound DNS name.
bool host_allowed(std::string_view host, std::uint16_t port);

enum class Route { Page, Relay, NotFound };
Route route(std::string_view method, std::string_view target);


} // namespace norvalesk::google_login
