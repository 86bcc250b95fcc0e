#include "google_login/localhost_listeners.hpp"

#include "fakes/private_loopback.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace norvalesk::google_login {
namespace {

using support::UniqueFd;

// A socket bound (not listening) to 127.0.0.1 or ::1 at `port`, as another program holds it.
UniqueFd hold(int family, std::uint16_t port) {
    UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int rc = -1;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        rc = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        // Limits the socket to IPv6, so the same port stays free on the IPv4 side.
        int only = 1;
        (void)::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(port);
        rc = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that returns
    // a value.
    EXPECT_EQ(rc, 0) << family << " " << port;
    return fd;
}

// "127.0.0.1:PORT" or "::1:PORT".
std::string address_of(const UniqueFd& fd) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // The question mark matches no expected address, so a failed lookup shows up as a failed
    // comparison.
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return "?";
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(storage);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(storage);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v6.sin6_port));
}

TEST(LocalhostListeners, OnePortOnBothAddressesAndNoneThatEitherHasTaken) {
    // The system chooses from two ports only, in a network of the test's own.
    testing::PrivateLoopback loopback;
    // This has to come before the write below: the port range belongs to the network namespace,
    // and without a private one the write would change the machine's own setting.
    if (::geteuid() != 0 || !loopback.entered()) GTEST_SKIP() << "needs root, for a network namespace of its own";
    {
        // The inner block closes the stream, which flushes the new range to the kernel before the
        // first case asks for a port.
        std::ofstream range("/proc/sys/net/ipv4/ip_local_port_range");
        range << "40000 40001\n";
    }
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::uint16_t>> held;
        std::optional<std::uint16_t> port; // 0: either; none: nothing is free on both
    };
    const Case cases[] = {
        {"nothing held", {}, 0},
        {"40000 on 127.0.0.1", {{AF_INET, 40000}}, 40001},
        {"40001 on 127.0.0.1", {{AF_INET, 40001}}, 40000},
        {"40000 on ::1", {{AF_INET6, 40000}}, 40001},
        {"40001 on ::1", {{AF_INET6, 40001}}, 40000},
        {"40000 on 127.0.0.1 and 40001 on ::1", {{AF_INET, 40000}, {AF_INET6, 40001}}, std::nullopt},
        {"40001 on 127.0.0.1 and 40000 on ::1", {{AF_INET, 40001}, {AF_INET6, 40000}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round of the loop, so the held ports are released before the next case
        // binds its own. The listeners in bound are released the same way.
        std::vector<UniqueFd> held;
        for (auto [family, port] : c.held) held.push_back(hold(family, port));
        auto bound = listen_on_localhost();
        if (!c.port) {
            ASSERT_FALSE(bound);
            EXPECT_EQ(bound.error(), "no port is free on both 127.0.0.1 and ::1");
            continue;
        }
        ASSERT_TRUE(bound) << bound.error();
        if (*c.port != 0) {
            EXPECT_EQ(bound->port, *c.port);
        }
        ASSERT_EQ(bound->listeners.size(), 2u);
        auto port = std::to_string(bound->port);
        EXPECT_EQ(address_of(bound->listeners[0]), "127.0.0.1:" + port);
        EXPECT_EQ(address_of(bound->listeners[1]), "::1:" + port);
    }
}

} // namespace
} // namespace norvalesk::google_login
