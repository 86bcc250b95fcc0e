/*
 * Interprets the small part of HTTP the relay needs, working on bytes that were already read.
 * head_complete tells the reading loop when to stop, parse_head splits the head into method,
 * target and raw lines, and those lines are then searched for the body length and the host.
 * host_allowed and route decide how the request is answered. Nothing here touches a socket or
 * keeps state between calls.
 */
#include "google_login/http_request.hpp"

#include "support/utf8.hpp"

#include <algorithm>
#include <limits>

namespace norvalesk::google_login {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Accepts one leading plus but no minus, space or empty text: "+42" gives 42, while "4 2" gives
// nullopt.
std::optional<std::uint64_t> parse_decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the value cannot wrap: after 1844674407370955161 a further
        // digit 5 still fits, while 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}


} // namespace

bool head_complete(std::string_view bytes) { return bytes.size() >= 4 && bytes.ends_with("\r\n\r\n"); }

std::optional<RequestHead> parse_head(std::string_view bytes) {
    auto text = support::to_utf8_lossy(bytes);
    // The CR LF CR LF at the end of a head leaves two empty pieces; they have no colon, so the
    // header searches skip them.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    RequestHead head;
    std::string_view request_line = pieces.front();
    std::vector<std::string> words;
    while (true) {
        while (!request_line.empty() && is_space(request_line.front())) request_line.remove_prefix(1);
        if (request_line.empty()) break;
        std::size_t end = 0;
        while (end < request_line.size() && !is_space(request_line[end])) ++end;
        words.emplace_back(request_line.substr(0, end));
        request_line.remove_prefix(end);
    }
    // A version is not required: "GET /" is enough, and words after the second are ignored.
    if (words.size() < 2) return std::nullopt;
    head.method = words[0];
    head.target = words[1];
    head.header_lines.assign(pieces.begin() + 1, pieces.end());
    return head;
}

std::uint64_t content_length(const std::vector<std::string>& header_lines) {
    for (const auto& line : header_lines) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (!equals_ignoring_ascii_case(std::string_view(line).substr(0, colon), "content-length")) continue;
        if (auto value = parse_decimal(trim(std::string_view(line).substr(colon + 1)))) return *value;
    }
    return 0;
}

std::optional<std::string> host_header(const std::vector<std::string>& header_lines) {
    for (const auto& line : header_lines) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (!equals_ignoring_ascii_case(trim(std::string_view(line).substr(0, colon)), "host")) continue;
        return std::string(trim(std::string_view(line).substr(colon + 1)));
    }
    return std::nullopt;
}

bool host_allowed(std::string_view host, std::uint16_t port) {
    // The colon is part of the suffix, so the whole port must match. For port 5000,
    // "LocalHost:5000" passes, but "localhost", "localhost:15000" and "[::1]:5000" do not.
    auto suffix = ":" + std::to_string(port);
    if (!host.ends_with(suffix)) return false;
    host.remove_suffix(suffix.size());
    return equals_ignoring_ascii_case(host, "localhost") || host == "127.0.0.1";
}

Route route(std::string_view method, std::string_view target) {
    // The page may carry a query, but the relay target must match exactly, so "/relay?x=1" is
    // NotFound.
    if (method == "GET" && (target == "/" || target.starts_with("/?"))) return Route::Page;
    if (method == "POST" && target == "/relay") return Route::Relay;
    return Route::NotFound;
}

} // namespace norvalesk::google_login
