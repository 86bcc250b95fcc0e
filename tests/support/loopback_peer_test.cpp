/*
 * Tests how the user behind a loopback TCP connection is found. The first test feeds fixed socket
 * tables to the text parser; the others open real connections and ask the kernel. A connection is
 * identified by its local and remote endpoints in that order, so the client's socket is looked up
 * with the client's address first. Lookups that match no live socket must give no owner, never
 * user 0, because uid 0 would otherwise read as root.
 */
#include "support/loopback_peer.hpp"

#include "fakes/other_user_client.hpp"
#include "support/sock_diag.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>

namespace norvalesk::support {
namespace {

using namespace std::chrono_literals;

// Builds an IPv4 address in the IPv4-mapped form ::ffff:a.b.c.d, the one form in which these tests
// compare IPv4 endpoints. The address bytes are in network order, while the port is a plain
// host-order number. Bytes 0 to 9 are left as a new TcpEndpoint has them.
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
    // This is ::1. The table prints each 32-bit word in little-endian order, so its last word
    // appears as 01000000.
    loopback6.address[15] = 1;
    struct Case {
        const char* table;
        TcpEndpoint local;
        TcpEndpoint remote;
        std::optional<uid_t> owner;
    };
    auto server = v4(127, 0, 0, 1, 0x1f90);
    // Works on a copy, so each case gets its own port and loopback6 stays unchanged.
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
        // A connection its owner closed (here TIME_WAIT) is listed with uid 0 and inode 0: nobody's.
        {"   4: 0100007F:A2C6 0100007F:1F90 06 00000000:00000000 03:00001770 00000000     0        0 0 3 0\n",
         v4(127, 0, 0, 1, 0xa2c6), server, std::nullopt},
        {"   4: 0100007F:A2C6 0100007F:1F90 01 00000000:00000000 00:00000000 00000000     7        0\n",
         v4(127, 0, 0, 1, 0xa2c6), server, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(socket_owner_in_table(c.table, c.local, c.remote), c.owner)
            << c.table << " port " << c.local.port << " -> " << c.remote.port;
}

// A listener on 127.0.0.1 (or ::1) at a port the system chooses.
struct Listener {
    // Creates, binds and listens in one go, then reads the port back. The zeroed storage leaves
    // the requested port at 0, which tells the kernel to pick a free one.
    explicit Listener(int family = AF_INET) {
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto& address = reinterpret_cast<sockaddr_in&>(storage);
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof address;
        } else {
            auto& address = reinterpret_cast<sockaddr_in6&>(storage);
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            length = sizeof address;
        }
        // Remembered rather than asserted, since a machine may have no ::1; the test that uses
        // IPv6 skips the case when this is false.
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
        ::listen(fd, 8);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
        // Must follow bind, because the chosen port is known only then. It is stored in host
        // order, and connect_to converts it back.
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(storage).sin_port
                                       : reinterpret_cast<sockaddr_in6&>(storage).sin6_port);
    }
    ~Listener() { ::close(fd); }
    int fd = -1;
    bool bound = false;
    std::uint16_t port = 0;
};

// What a client reaches the listener with.
enum class ClientKind { Ipv4, DualStackToIpv4, Ipv6 };

// Returns a blocking socket that the caller has to close. The result of connect is not reported
// here.
int connect_to(std::uint16_t port, ClientKind kind) {
    // A dual-stack client is an IPv6 socket aimed at ::ffff:127.0.0.1. The listener sees ordinary
    // IPv4, but the kernel lists the client's socket in its IPv6 table, so the lookup has to cover
    // both.
    int fd = ::socket(kind == ClientKind::Ipv4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (kind == ClientKind::Ipv4) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, kind == ClientKind::Ipv6 ? "::1" : "::ffff:127.0.0.1", &address.sin6_addr);
        address.sin6_port = htons(port);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    return fd;
}

// Reads one end of a connection; passing ::getsockname gives the socket's own end and
// ::getpeername the far one. Gives nothing if the call fails.
std::optional<TcpEndpoint> endpoint(int fd, int (*which)(int, sockaddr*, socklen_t*)) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (which(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return std::nullopt;
    TcpEndpoint out;
    if (storage.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(storage);
        // Adds the mapped prefix, so an IPv4 socket yields the same form as a dual-stack socket,
        // whose address already carries it.
        out.address[10] = out.address[11] = 0xff;
        // Copied unconverted because sin_addr is already in network order, as the endpoint's bytes
        // are; only the port needs ntohs.
        std::memcpy(out.address.data() + 12, &v4.sin_addr, 4);
        out.port = ntohs(v4.sin_port);
    } else {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(storage);
        std::memcpy(out.address.data(), &v6.sin6_addr, 16);
        out.port = ntohs(v6.sin6_port);
    }
    return out;
}

TEST(LoopbackPeer, ThePeersUserComesFromTheKernel) {
    Listener listener4;
    Listener listener6(AF_INET6);
    struct Case {
        const char* name;
        const Listener& listener;
        ClientKind kind;
    };
    const Case cases[] = {
        {"IPv4", listener4, ClientKind::Ipv4},
        {"dual-stack socket to 127.0.0.1", listener4, ClientKind::DualStackToIpv4},
        {"::1", listener6, ClientKind::Ipv6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.listener.bound) continue; // a machine without ::1
        // connect returns once the kernel has finished the handshake, before anyone accepts, so
        // both ends can live on this thread.
        int client = connect_to(c.listener.port, c.kind);
        int accepted = ::accept4(c.listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(accepted, 0);
        EXPECT_EQ(loopback_peer_uid(accepted), ::geteuid());
        EXPECT_TRUE(peer_is_same_user(accepted));
        // The kernel names the client's very socket: its inode is the one fstat() sees.
        struct stat info{};
        // The inode identifies one particular socket, which the uid cannot do here because both
        // ends belong to this process.
        ASSERT_EQ(::fstat(client, &info), 0);
        auto client_end = endpoint(client, ::getsockname).value();
        auto server_end = endpoint(client, ::getpeername).value();
        EXPECT_EQ(tcp_socket_owner(client_end, server_end), (SocketOwner{::geteuid(), info.st_ino}));
        // The server's end is a socket too, and a pair the other way round is another socket.
        auto server_owner = tcp_socket_owner(server_end, client_end);
        // The result has two layers: the lookup itself may fail, or it may succeed and find no
        // owner. Both must be ruled out before reading the inode.
        ASSERT_TRUE(server_owner && *server_owner);
        EXPECT_NE((*server_owner)->inode, info.st_ino);
        ::close(accepted);
        ::close(client);
    }
}

TEST(LoopbackPeer, PairsThatNoLiveSocketHoldsAreNotFound) {
    Listener listener;
    int client = connect_to(listener.port, ClientKind::Ipv4);
    int accepted = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    auto client_end = endpoint(client, ::getsockname).value();
    auto server_end = endpoint(client, ::getpeername).value();
    auto other_port = client_end;
    // Adding 1 to 65535 would wrap to port 0 in 16 bits, so that case uses 1 instead.
    other_port.port = client_end.port == 65535 ? 1 : client_end.port + 1;
    TcpEndpoint nowhere;
    nowhere.address[10] = nowhere.address[11] = 0xff;
    struct Case {
        const char* name;
        TcpEndpoint local;
        TcpEndpoint remote;
    };
    const Case cases[] = {
        {"another port", other_port, server_end},
        // The listener alone is at this address, its remote end unset: not a connection.
        {"the listener's address", server_end, nowhere},
        {"the listener's address to a peer it has not", server_end, other_port},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = tcp_socket_owner(c.local, c.remote);
        // Finding nobody is a successful lookup with an empty answer, not an error.
        ASSERT_TRUE(owner) << owner.error();
        EXPECT_EQ(*owner, std::nullopt);
    }
    ::close(accepted);
    ::close(client);
}

TEST(LoopbackPeer, APeerThatClosedBeforeTheLookupIsNobody) {
    // As root this is the sharp case: the kernel lists the closed connection with uid 0.
    Listener listener;
    // Both client kinds are tried because their sockets are listed in different kernel tables.
    for (auto kind : {ClientKind::Ipv4, ClientKind::DualStackToIpv4}) {
        int client = connect_to(listener.port, kind);
        // Data is sent before the close, so the server has a request waiting from a client that is
        // already gone. MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE
        // that would end the test run.
        ASSERT_EQ(::send(client, "POST", 4, MSG_NOSIGNAL), 4);
        ::close(client);
        // Still succeeds after the client's close, since the finished handshake left the
        // connection in the accept queue.
        int accepted = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(accepted, 0);
        EXPECT_FALSE(loopback_peer_uid(accepted)) << static_cast<int>(kind);
        EXPECT_FALSE(peer_is_same_user(accepted)) << static_cast<int>(kind);
        ::close(accepted);
    }
}

TEST(LoopbackPeer, AProcessOfAnotherUserIsNotTheSameUser) {
    // Only a privileged process can take on another uid, so without root the case cannot be set
    // up.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    Listener listener;
    testing::OtherUserClient other(testing::nobody_uid, listener.port, "", 5s);
    ASSERT_TRUE(other.connected());
    int accepted = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    // Unlike the closed peer above, this owner is found; the refusal comes from comparing it with
    // the current user.
    EXPECT_EQ(loopback_peer_uid(accepted), testing::nobody_uid);
    EXPECT_FALSE(peer_is_same_user(accepted));
    ::close(accepted);
    (void)other.answer();
}

} // namespace
} // namespace norvalesk::support
