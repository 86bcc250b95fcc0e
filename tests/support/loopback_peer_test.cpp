#include "support/loopback_peer.hpp"

#include "fakes/other_user_client.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>

namespace norvalesk::support {
namespace {

using namespace std::chrono_literals;

TcpEndpoint v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port) {
    TcpEndpoint endpoint;
    endpoint.address[10] = endpoint.address[11] = 0xff;
    endpoint.address[12] = a;
    endpoint.address[13] = b;
    endpoint.address[14] = c;
    endpoint.address[15] = d;
    endpoint.port = port;
    return endpoint;
}

TEST(SocketTable, TheOwnerIsTheLineWithBothEndsInThatOrder) {
    // What the kernel prints on a little-endian machine: 127.0.0.1 is 0100007F, ports are plain hex.
    const char* v4_table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 11 1 0 100 0 0 10 0\n"
        "   1: 0100007F:1F90 0100007F:A2C4 01 00000000:00000000 00:00000000 00000000  1000        0 12 1 0 20 4 30 10 -1\n"
        "   2: 0100007F:A2C4 0100007F:1F90 01 00000000:00000000 00:00000000 00000000 65534        0 13 1 0 20 4 30 10 -1\n"
        "   3: 0200007F:A2C4 0100007F:1F90 01 00000000:00000000 00:00000000 00000000    42        0 14 1 0 20 4 30 10 -1\n";
    // A dual-stack client socket that reached 127.0.0.1 is listed with the IPv4-mapped addresses.
    const char* v6_table =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0000000000000000FFFF00000100007F:B000 0000000000000000FFFF00000100007F:1F90 01 00000000:00000000 00:00000000 00000000   777        0 15 1 0 20 4 30 10 -1\n"
        "   1: 00000000000000000000000001000000:B001 00000000000000000000000001000000:1F90 01 00000000:00000000 00:00000000 00000000   778        0 16 1 0 20 4 30 10 -1\n";
    TcpEndpoint loopback6;
    loopback6.address[15] = 1;
    struct Case {
        const char* table;
        TcpEndpoint local;
        TcpEndpoint remote;
        std::optional<uid_t> owner;
    };
    auto server = v4(127, 0, 0, 1, 0x1f90);
    auto loopback6_at = [&](std::uint16_t port) {
        auto endpoint = loopback6;
        endpoint.port = port;
        return endpoint;
    };
    const Case cases[] = {
        {v4_table, v4(127, 0, 0, 1, 0xa2c4), server, 65534},
        // The server's own accepted socket is the same pair the other way round.
        {v4_table, server, v4(127, 0, 0, 1, 0xa2c4), 1000},
        {v4_table, v4(127, 0, 0, 2, 0xa2c4), server, 42},
        {v4_table, v4(127, 0, 0, 1, 0xa2c5), server, std::nullopt},
        {v4_table, v4(127, 0, 0, 1, 0xa2c4), v4(127, 0, 0, 1, 0x1f91), std::nullopt},
        {v6_table, v4(127, 0, 0, 1, 0xb000), server, 777},
        {v6_table, loopback6_at(0xb001), loopback6_at(0x1f90), 778},
        {v6_table, v4(127, 0, 0, 1, 0xb001), server, std::nullopt},
        {"", v4(127, 0, 0, 1, 0xa2c4), server, std::nullopt},
        {"   2: 0100007F:A2C4 0100007F:1F90 01 00000000:00000000 00:00000000 00000000 x65534 0 13\n",
         v4(127, 0, 0, 1, 0xa2c4), server, std::nullopt},
        {"   2: 0100007F:A2C4 0100007F:1F90 01\n", v4(127, 0, 0, 1, 0xa2c4), server, std::nullopt},
        {"   2: 0100007G:A2C4 0100007F:1F90 01 00000000:00000000 00:00000000 00000000 1 0 13\n",
         v4(127, 0, 0, 1, 0xa2c4), server, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(socket_owner_in_table(c.table, c.local, c.remote), c.owner)
            << c.table << " port " << c.local.port << " -> " << c.remote.port;
}

// A listener on 127.0.0.1 at a port the system chooses.
struct Listener {
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 8);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
    int fd = -1;
    std::uint16_t port = 0;
};

int connect_to(std::uint16_t port, int family) {
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr);
        address.sin6_port = htons(port);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    return fd;
}

TEST(LoopbackPeer, ThePeersUserComesFromTheKernel) {
    Listener listener;
    for (int family : {AF_INET, AF_INET6}) {
        int client = connect_to(listener.port, family);
        int accepted = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(accepted, 0);
        EXPECT_EQ(loopback_peer_uid(accepted), ::geteuid()) << family;
        EXPECT_TRUE(peer_is_same_user(accepted)) << family;
        ::close(accepted);
        ::close(client);
    }
}

TEST(LoopbackPeer, AProcessOfAnotherUserIsNotTheSameUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    Listener listener;
    testing::OtherUserClient other(testing::nobody_uid, listener.port, "", 5s);
    ASSERT_TRUE(other.connected());
    int accepted = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(loopback_peer_uid(accepted), testing::nobody_uid);
    EXPECT_FALSE(peer_is_same_user(accepted));
    ::close(accepted);
    (void)other.answer();
}

} // namespace
} // namespace norvalesk::support
