#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvalesk::testing {

// The user tests connect as when they need a local peer that is not the test's own user.
inline constexpr uid_t nobody_uid = 65534;

// Makes this (child) process `uid` with no other groups; false when the system refuses.
inline bool become_user(uid_t uid) { return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0; }

// What the other user's client does once its request is sent.
enum class AfterSending { AwaitAnswer, Close };

// A loopback client in a child process that has become another user (the tests run as root):
// it opens `connections` connections to 127.0.0.1:port, sends `request` on the first and keeps what
// it is answered until the server closes that connection or `wait` passes (or, told to close,
// closes them all at once); the others stay silent. Only system calls run in the child, as fork()
// in a threaded process requires.
class OtherUserClient {
public:
    OtherUserClient(uid_t uid, std::uint16_t port, std::string request, std::chrono::milliseconds wait,
                    int connections = 1, AfterSending after = AfterSending::AwaitAnswer)
        : m_request(std::move(request)), m_after(after) {
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0) return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(channel[0]);
            run_child(channel[1], uid, port, static_cast<int>(wait.count()), connections);
        }
        ::close(channel[1]);
        m_output = channel[0];
        // The first byte says whether the child connected (it is sent once connect() returned).
        char connected = 0;
        m_connected = ::read(m_output, &connected, 1) == 1 && connected == '1';
    }
    OtherUserClient(const OtherUserClient&) = delete;
    OtherUserClient& operator=(const OtherUserClient&) = delete;
    ~OtherUserClient() { (void)answer(); }

    // Whether the child became the other user and its connection was made.
    [[nodiscard]] bool connected() const { return m_connected; }

    // Everything the server sent, once the child has ended.
    std::string answer() {
        if (m_output >= 0) {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(m_output, buffer, sizeof buffer)) > 0) m_answer.append(buffer, static_cast<std::size_t>(n));
            ::close(m_output);
            m_output = -1;
        }
        if (m_child > 0) {
            int status = 0;
            ::waitpid(m_child, &status, 0);
            m_child = -1;
        }
        return m_answer;
    }

private:
    [[noreturn]] void run_child(int out, uid_t uid, std::uint16_t port, int wait_ms, int connections) {
        if (!become_user(uid)) ::_exit(1);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        int fd = -1;
        for (int i = 0; i < connections; ++i) {
            int opened = ::socket(AF_INET, SOCK_STREAM, 0);
            if (opened < 0 || ::connect(opened, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(1);
            if (fd < 0) fd = opened;
        }
        if (::write(out, "1", 1) != 1) ::_exit(1);
        std::string_view request = m_request;
        while (!request.empty()) {
            auto n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            request.remove_prefix(static_cast<std::size_t>(n));
        }
        if (m_after == AfterSending::Close) ::_exit(0);
        char buffer[4096];
        pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
        while (::poll(&entry, 1, wait_ms) > 0) {
            auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            if (::write(out, buffer, static_cast<std::size_t>(n)) != n) break;
        }
        ::_exit(0);
    }

    std::string m_request;
    AfterSending m_after;
    pid_t m_child = -1;
    int m_output = -1;
    bool m_connected = false;
    std::string m_answer;
};

} // namespace norvalesk::testing
