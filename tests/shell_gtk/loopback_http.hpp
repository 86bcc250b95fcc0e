#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvalesk::testing {

// A clear-text HTTP server on 127.0.0.1, standing in for the service's storage: fixed answers by
// path (the query is ignored), one connection at a time, every request target remembered. An answer
// of type "websocket" completes a WebSocket handshake and holds the connection until the client leaves.
class LoopbackHttp {
public:
    struct Answer {
        std::string content_type;
        std::string body;
    };

    explicit LoopbackHttp(std::map<std::string, Answer> answers);
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;
    ~LoopbackHttp();

    [[nodiscard]] std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    [[nodiscard]] std::string origin() const;
    [[nodiscard]] std::vector<std::string> requested() const;
    [[nodiscard]] bool was_requested(const std::string& target) const;

private:
    void serve();
    void answer(int connection);

    std::map<std::string, Answer> m_answers;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requested;
    std::thread m_thread;
};

} // namespace norvalesk::testing
