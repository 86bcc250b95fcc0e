/*
 * Hands an invocation's one answer to its sink and builds the error texts for failed dispatch.
 * resolve_text and reject both go through m_sink, whose emptiness marks the reply as answered: the
 * first call wins, and the destructor rejects only if the sink is still there.
 */
#include "shell/invocation.hpp"

#include "support/text.hpp"

namespace norvalesk::shell {

Reply::Reply(Sink sink) : m_sink(std::move(sink)) {}

Reply::~Reply() {
    if (m_sink) reject("the command ended without an answer");
}

void Reply::resolve_text(std::string compact_json) {
    if (!m_sink) return;
    // Emptied before the call, so a sink that reaches back into this Reply finds it already
    // answered.
    auto sink = std::exchange(m_sink, nullptr);
    sink(Answer{true, std::move(compact_json)});
}

void Reply::reject(std::string error_text) {
    if (!m_sink) return;
    auto sink = std::exchange(m_sink, nullptr);
    sink(Answer{false, std::move(error_text)});
}

std::string command_not_found(std::string_view command) { return concat("Command ", command, " not found"); }

std::string missing_argument(std::string_view command, std::string_view key) {
    return concat("invalid args `", key, "` for command `", command, "`: command ", command, " missing required key ",
                  key);
}

std::string invalid_argument(std::string_view command, std::string_view key, std::string_view description) {
    return concat("invalid args `", key, "` for command `", command, "`: ", description);
}

std::string state_not_managed(std::string_view command) {
    return concat("state not managed for field `state` on command `", command,
                  "`. You must call `.manage()` before using this command");
}

} // namespace norvalesk::shell
