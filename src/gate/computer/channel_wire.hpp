#pragma once

#include "support/json.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvalesk::gate::computer::channel {

// The parts of a channel address that the connection needs.
struct ChannelUrl {
    std::string scheme; // as written, e.g. "ws" or "wss"
    std::string host;   // without brackets for IPv6
    std::string port;
    std::string target; // path and query, "/" at least
    bool secure = false;
};

// "Parses" means scheme://authority[/path][?query][#fragment]; the fragment never travels.
[[nodiscard]] std::optional<ChannelUrl> parse_url(std::string_view url);
// The Host header: the authority after "://" up to the first "/", without any user info, so
// credentials in the address never reach the server's logs.
[[nodiscard]] std::string host_of(std::string_view url);
// Loopback names and addresses, where a clear-text channel is allowed.
[[nodiscard]] bool is_loopback_host(std::string_view host);
// Header values may not hold control characters (tab excepted) or bytes a header cannot carry.
[[nodiscard]] bool valid_header_value(std::string_view value);

// The upgrade request's headers beyond the key, in the order they are sent.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> upgrade_headers(
    std::string_view url, std::string_view key, std::string_view token, const std::optional<std::string>& dev_user_id,
    const std::optional<std::string>& dev_organization_id);

struct InboundFrame {
    std::string id;
    std::string tool;
    Json args;
    bool too_deep = false; // the message nested past max_json_depth: refused, args left null
};

// The request message: a JSON object with a string "id"; anything else is dropped.
[[nodiscard]] std::optional<InboundFrame> parse_request(std::string_view text);

// Compact, keys in byte order at every depth.
[[nodiscard]] std::string success_payload(const std::string& id, const Json& result);
[[nodiscard]] std::string error_payload(const std::string& id, std::string_view code, std::string_view message);

// The first 200 characters (not bytes) of a text.
[[nodiscard]] std::string first_characters(std::string_view text, std::size_t count = 200);

// The latest answers of one connection; a replayed id gets its answer back byte for byte.
class AnswerCache {
public:
    static constexpr std::size_t capacity = 64;

    [[nodiscard]] const std::string* find(const std::string& id) const;
    void store(const std::string& id, std::string text);
    [[nodiscard]] std::size_t size() const { return m_answers.size(); }

private:
    std::map<std::string, std::string> m_answers;
    std::deque<std::string> m_order;
};

// Accepted requests: the running one and those waiting behind it.
class RequestQueue {
public:
    enum class Accepted { RunNow, Queued, Duplicate };

    // RunNow: the caller starts this frame; Queued: it waits its turn; Duplicate: drop it.
    Accepted accept(const InboundFrame& frame);
    // The running request answered: the next one to run, if any.
    std::optional<InboundFrame> finish(const std::string& id);
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] std::size_t waiting() const { return m_waiting.size(); }

private:
    std::set<std::string> m_in_flight;
    std::deque<InboundFrame> m_waiting;
    bool m_busy = false;
};

} // namespace norvalesk::gate::computer::channel
