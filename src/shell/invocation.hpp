#pragma once

#include "support/json.hpp"

#include <functional>
#include <memory>
#include <string>

namespace norvalesk::shell {

// The one answer of an invocation: compact JSON text on success, an error text on failure.
struct Answer {
    bool ok = false;
    std::string text;
};

// Takes exactly one answer, from any thread; later answers are dropped. An invocation
// dropped without an answer is rejected, so a page's promise never hangs.
class Reply {
public:
    using Sink = std::function<void(Answer)>;

    Reply() = default;
    explicit Reply(Sink sink);
    Reply(Reply&&) noexcept = default;
    Reply& operator=(Reply&&) noexcept = default;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply();

    template<typename J>
    void resolve(const J& value) { resolve_text(dump_compact(value)); }
    void resolve_text(std::string compact_json);
    void reject(std::string error_text);

    [[nodiscard]] bool answered() const { return !m_sink; }

private:
    Sink m_sink;
};

struct Invocation {
    std::string command;
    Json args = Json::object();
    std::string window_label;
    Reply reply;
};

// The shell's own English texts for dispatch failures.
std::string command_not_found(std::string_view command);
std::string missing_argument(std::string_view command, std::string_view key);
std::string invalid_argument(std::string_view command, std::string_view key, std::string_view description);
std::string state_not_managed(std::string_view command);

} // namespace norvalesk::shell
