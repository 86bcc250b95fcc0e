#pragma once

#include "fakes/other_user_client.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

namespace norvalesk::testing {

// Another user's attempt to take a port on ::1 (IPv6 only), in a child process that has become
// that user: it binds [::1]:port, listens and holds the port until this object goes.
class OtherUserListener {
public:
    OtherUserListener(uid_t uid, std::uint16_t port) {
        int report[2];
        int hold[2];
        if (::pipe2(report, O_CLOEXEC) != 0) return;
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            ::close(report[0]);
            ::close(report[1]);
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            char bound = listen_as(uid, port) ? '1' : '0';
            if (::write(report[1], &bound, 1) != 1) ::_exit(1);
            char ignored;
            (void)::read(hold[0], &ignored, 1); // returns once the parent closes its end
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char bound = 0;
        m_bound = ::read(report[0], &bound, 1) == 1 && bound == '1';
        ::close(report[0]);
    }
    OtherUserListener(const OtherUserListener&) = delete;
    OtherUserListener& operator=(const OtherUserListener&) = delete;
    ~OtherUserListener() {
        if (m_hold >= 0) ::close(m_hold);
        if (m_child > 0) ::waitpid(m_child, nullptr, 0);
    }

    // Whether the other user got the port on ::1.
    [[nodiscard]] bool bound() const { return m_bound; }

private:
    static bool listen_as(uid_t uid, std::uint16_t port) {
        if (!become_user(uid)) return false;
        int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
        int only = 1;
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(port);
        return fd >= 0 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) == 0 &&
               ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0;
    }

    pid_t m_child = -1;
    int m_hold = -1;
    bool m_bound = false;
};

} // namespace norvalesk::testing
