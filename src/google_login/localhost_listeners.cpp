#include "google_login/localhost_listeners.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <expected>
#include <system_error>
#include <vector>

namespace norvalesk::google_login {

namespace {

using support::UniqueFd;

std::string system_error_text(int error) { return std::system_category().message(error); }

// A bind of `family`'s loopback address at `port` (0: the system chooses); the errno on failure.
std::expected<UniqueFd, int> bind_loopback(int family, std::uint16_t port) {
    UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return std::unexpected(errno);
    int rc = 0;
    if (family == AF_INET6) {
        // Only ::1 itself: 127.0.0.1 has its own listener.
        int only = 1;
        if (::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) != 0) return std::unexpected(errno);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(port);
        rc = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        rc = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    if (rc != 0) return std::unexpected(errno);
    return fd;
}

Result<std::uint16_t> port_of(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return failure(system_error_text(errno));
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// Tries of a port free on both addresses before giving up; a clash is rare, so this is plenty.
constexpr int max_port_tries = 64;

} // namespace

Result<LocalhostListeners> listen_on_localhost() {
    // Ports bound on ::1 but held by someone else on 127.0.0.1 stay bound until the end, so that
    // the system cannot offer the same one again.
    std::vector<UniqueFd> passed_over;
    for (int attempt = 0; attempt < max_port_tries; ++attempt) {
        auto v6 = bind_loopback(AF_INET6, 0);
        // Every port left on ::1 is one held by someone else on 127.0.0.1.
        if (!v6 && v6.error() == EADDRINUSE && !passed_over.empty()) break;
        if (!v6 && v6.error() != EAFNOSUPPORT && v6.error() != EADDRNOTAVAIL)
            return failure(system_error_text(v6.error()));
        LocalhostListeners bound;
        if (v6) {
            bound.port = NV_TRY(port_of(v6->get()));
            bound.listeners.push_back(std::move(*v6));
        }
        auto v4 = bind_loopback(AF_INET, bound.port);
        if (!v4 && v4.error() == EADDRINUSE && bound.port != 0) {
            passed_over.push_back(std::move(bound.listeners.back()));
            continue;
        }
        if (!v4) return failure(system_error_text(v4.error()));
        if (bound.port == 0) bound.port = NV_TRY(port_of(v4->get()));
        bound.listeners.insert(bound.listeners.begin(), std::move(*v4));
        for (const auto& listener : bound.listeners)
            if (::listen(listener.get(), SOMAXCONN) != 0) return failure(system_error_text(errno));
        return bound;
    }
    return failure("no port is free on both 127.0.0.1 and ::1");
}

} // namespace norvalesk::google_login
