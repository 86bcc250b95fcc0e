/*
 * Turns text into the values a channel connection needs and back again, and keeps the bookkeeping
 * for its requests. The URL functions split an address and build the upgrade headers, while
 * parse_request and the payload functions translate between JSON text and requests or answers.
 * RequestQueue lets one request run at a time and makes the rest wait in arrival order;
 * AnswerCache keeps a bounded number of finished answers by id. Malformed input is reported as an
 * empty optional or false rather than thrown.
 */
#include "gate/computer/channel_wire.hpp"

#include "support/loopback.hpp"

namespace norvalesk::gate::computer::channel {

namespace {

std::string_view authority_of(std::string_view url) {
    auto scheme_end = url.find("://");
    auto rest = scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
    return rest.substr(0, rest.find('/'));
}

// Cuts at the last '@', so "me:a@b@box:90" gives "box:90" even though the user part contains an
// '@' itself.
std::string_view without_user_info(std::string_view authority) {
    auto at = authority.rfind('@');
    return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

std::string host_of(std::string_view url) { return std::string(without_user_info(authority_of(url))); }

std::optional<ChannelUrl> parse_url(std::string_view url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
    ChannelUrl parsed;
    for (char c : url.substr(0, scheme_end)) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                  c == '.';
        if (!ok) return std::nullopt;
        // Lower-casing here is what lets the exact comparison with "wss" below accept "WSS"; in
        // ASCII the two cases lie 32 apart.
        parsed.scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    }
    auto rest = url.substr(scheme_end + 3);
    auto authority_end = rest.find_first_of("/?#");
    auto authority = without_user_info(rest.substr(0, authority_end));
    auto tail = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
    if (auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);

    std::string_view port;
    // An IPv6 literal contains colons, so its brackets have to be handled before looking for a
    // port: "[::1]:90" gives host "::1" and port "90". Only a colon may follow the closing
    // bracket.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        parsed.host = std::string(authority.substr(1, close - 1));
        auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else {
        auto colon = authority.rfind(':');
        // Without a colon the position is npos, and substr then takes the whole authority as the
        // host.
        parsed.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (parsed.host.empty()) return std::nullopt;
    for (char c : parsed.host)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '/' || c == '\\' || c == '@') return std::nullopt;
    parsed.secure = parsed.scheme == "wss";
    // A bare trailing colon, as in "box:", also lands here and gets the default port.
    if (port.empty()) {
        parsed.port = parsed.secure ? "443" : "80";
    } else {
        // The order matters: std::stoul throws on text that is not a number or is too large, and
        // the first two tests rule out both before it runs.
        if (!all_digits(port) || port.size() > 5 || std::stoul(std::string(port)) > 65535) return std::nullopt;
        parsed.port = std::string(port);
    }
    // A request target must start with a slash, so an empty tail becomes "/" and "?a=1" becomes
    // "/?a=1".
    parsed.target = tail.empty() || tail.front() == '?' ? "/" + std::string(tail) : std::string(tail);
    // The target goes into the HTTP request line, where a space or line break would end it early.
    for (char c : parsed.target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
    return parsed;
}

// The suffix test adds names such as "app.localhost"; the support:: prefix is needed, as the plain
// name would call this function again.
bool is_loopback_host(std::string_view host) {
    return host.ends_with(".localhost") || support::is_loopback_host(host);
}

// Refuses control characters other than tab, above all CR and LF, which would let a value start
// another header. Bytes from 0x80 up pass, and so does an empty value.
bool valid_header_value(std::string_view value) {
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> upgrade_headers(std::string_view url, std::string_view key,
                                                                 std::string_view token,
                                                                 const std::optional<std::string>& dev_user_id,
                                                                 const std::optional<std::string>& dev_organization_id) {
    std::vector<std::pair<std::string, std::string>> headers{
        {"host", host_of(url)},
        {"connection", "Upgrade"},
        {"upgrade", "websocket"},
        {"sec-websocket-version", "13"},
        {"sec-websocket-key", std::string(key)},
    };
    // Empty credentials are left out entirely, so no header is sent with a blank value.
    if (!token.empty()) headers.emplace_back("authorization", "Bearer " + std::string(token));
    if (dev_user_id && !dev_user_id->empty()) headers.emplace_back("x-dev-user-id", *dev_user_id);
    if (dev_organization_id && !dev_organization_id->empty())
        headers.emplace_back("x-dev-organization-id", *dev_organization_id);
    return headers;
}

// A message without a string id yields nothing, since no answer could be matched to it. A missing
// or non-string tool still gives a frame, with the tool left at its default.
std::optional<InboundFrame> parse_request(std::string_view text) {
    auto parsed = parse_bounded(text);
    Json& message = parsed.value;
    if (message.is_discarded() || !message.is_object()) return std::nullopt;
    auto id = message.find("id");
    if (id == message.end() || !id->is_string()) return std::nullopt;
    InboundFrame frame;
    frame.id = id->get<std::string>();
    if (auto tool = message.find("tool"); tool != message.end() && tool->is_string()) frame.tool = tool->get<std::string>();
    // What was left of a message nested too deep runs nothing; its id still gets an answer.
    frame.too_deep = parsed.too_deep;
    if (frame.too_deep) return frame;
    auto args = message.find("args");
    // Absent args become an empty object, but args that are present pass through whatever their
    // JSON type, so the consumer has to check it.
    frame.args = args == message.end() ? Json::object() : std::move(*args);
    return frame;
}

std::string success_payload(const std::string& id, const Json& result) {
    return dump_compact(Json{{"id", id}, {"ok", true}, {"result", result}});
}

std::string error_payload(const std::string& id, std::string_view code, std::string_view message) {
    return dump_compact(Json{{"error", Json{{"code", code}, {"message", message}}}, {"id", id}, {"ok", false}});
}

// Counts UTF-8 code points rather than bytes, so a cut never splits a character: two characters of
// "héllo" are "hé", which is three bytes. Continuation bytes have the form 10xxxxxx, which the
// 0xC0 mask picks out.
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return std::string(text.substr(0, at));
}

// The pointer refers into the cache, and a later store may evict or overwrite that entry, so use
// or copy the answer before storing again.
const std::string* AnswerCache::find(const std::string& id) const {
    auto it = m_answers.find(id);
    return it == m_answers.end() ? nullptr : &it->second;
}

void AnswerCache::store(const std::string& id, std::string text) {
    m_order.push_back(id);
    m_answers.insert_or_assign(id, std::move(text));
    while (m_order.size() > capacity) {
        m_answers.erase(m_order.front());
        m_order.pop_front();
    }
}

// On RunNow the caller must run the frame and then call finish() with its id; without that call
// the queue stays busy and the waiting frames never start.
RequestQueue::Accepted RequestQueue::accept(const InboundFrame& frame) {
    // The set holds the ids of both the running and the waiting requests, so a repeat of either is
    // turned away before it changes anything else.
    if (!m_in_flight.insert(frame.id).second) return Accepted::Duplicate;
    if (m_busy) {
        m_waiting.push_back(frame);
        return Accepted::Queued;
    }
    m_busy = true;
    return Accepted::RunNow;
}

// Releases the finished id, so it can be accepted again, and hands back the longest-waiting frame
// for the caller to run next.
std::optional<InboundFrame> RequestQueue::finish(const std::string& id) {
    m_busy = false;
    m_in_flight.erase(id);
    if (m_waiting.empty()) return std::nullopt;
    auto next = std::move(m_waiting.front());
    m_waiting.pop_front();
    // The next frame counts as running from here, and its id has been in the set since accept(),
    // so it needs its own finish() call.
    m_busy = true;
    return next;
}

} // namespace norvalesk::gate::computer::channel
