#pragma once

#include "fakes/held_child.hpp"
#include "fakes/other_user_client.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace norvalesk::testing {

// Another user's attempt to take a port on ::1 (IPv6 only), in a child process that has become
// that user: it binds [::1]:port, listens and holds the port until this object goes.
class OtherUserListener {
public:
    OtherUserListener(uid_t uid, std::uint16_t port)
        : m_child([uid, port](int report, int hold) {
              char bound = listen_as(uid, port) ? '1' : '0';
              if (::write(report, &bound, 1) != 1) ::_exit(1);
              HeldChild::wait_for_release(hold);
          }) {
        char bound = 0;
        m_bound = m_child.read_report(&bound, 1) && bound == '1';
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

    HeldChild m_child;
    bool m_bound = false;
};

} // namespace norvalesk::testing
