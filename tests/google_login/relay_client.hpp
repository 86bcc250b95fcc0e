/*
 * Gives the login tests a blocking socket client, ready-made requests and the exact answers to
 * expect. A RelayClient connects on construction; the caller checks connected(), sends bytes and
 * then reads until the server closes. The free functions wrap that sequence for a single request.
 * Reading ends only at the close, so a server that keeps the connection open runs into the time
 * limit.
 */
#pragma once

// A plain HTTP/1.1 client for talking to a relay byte for byte.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvalesk::testing {

// The two addresses "localhost" names, in the order a browser tries them.
enum class Loopback { Ipv6, Ipv4 };

// Owns its descriptor and closes it once. Copying is deleted, as two objects would otherwise close
// the same number; this also rules out moving. A failed socket or connect call shows only as
// connected() being false.
class RelayClient {
public:
    explicit RelayClient(std::uint16_t port, Loopback loopback = Loopback::Ipv4)
        : m_fd(::socket(loopback == Loopback::Ipv4 ? AF_INET : AF_INET6, SOCK_STREAM, 0)) {
        if (loopback == Loopback::Ipv4) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port);
            m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        } else {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            address.sin6_port = htons(port);
            m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        }
    }
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;
    ~RelayClient() { ::close(m_fd); }

    bool connected() const { return m_connected; }

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
            // closed peer into an error return instead of a SIGPIPE that would end the test
            // process. An error stops quietly, and the caller learns the outcome from what it
            // receives.
            auto n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // Closes the sending half only: the server sees the end of the input, and its answer can still
    // be read.
    void finish_sending() { ::shutdown(m_fd, SHUT_WR); }

    // Everything the server sends until it closes; nullopt when it sent nothing before closing
    // (or did not close within the time limit).
    std::optional<std::string> receive_all(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::string received;
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            // The limit covers the whole answer, not each read, so the time left is worked out
            // again on each round. Stopping at zero also keeps a negative timeout from poll, which
            // would wait without end.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd entry{.fd = m_fd, .events = POLLIN, .revents = 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buffer[4096];
            auto n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // A reset counts as the end just like a normal close, so bytes that came before it are
            // still returned. On a timeout, by contrast, they are given up.
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        if (received.empty()) return std::nullopt;
        return received;
    }

private:
    int m_fd;
    bool m_connected = false;
};

inline std::optional<std::string> round_trip(std::uint16_t port, std::string_view request) {
    RelayClient client(port);
    if (!client.connected()) return std::nullopt;
    client.send(request);
    return client.receive_all();
}

// What a browser sent to "http://localhost:PORT/" does: ::1 first, 127.0.0.1 only when nothing
// takes the connection there; the answer of the first address that connected.
inline std::optional<std::string> localhost_round_trip(std::uint16_t port, std::string_view request) {
    for (auto loopback : {Loopback::Ipv6, Loopback::Ipv4}) {
        RelayClient client(port, loopback);
        if (!client.connected()) continue;
        client.send(request);
        return client.receive_all(std::chrono::seconds(5));
    }
    return std::nullopt;
}

inline std::string host_line(std::uint16_t port) { return "Host: localhost:" + std::to_string(port) + "\r\n"; }

// The length is counted in bytes from the body itself, so {"state":"abc","id_token":"t"} is
// announced as 30.
inline std::string relay_post(std::uint16_t port, std::string_view body) {
    return "POST /relay HTTP/1.1\r\n" + host_line(port) + "Content-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The tests compare complete answers, so the order and spelling of the relay's headers count as
// well as the status.
inline const std::string answer_204 =
    "HTTP/1.1 204 No Content\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nCache-Control: no-store\r\n"
    "Connection: close\r\n\r\n";
inline const std::string answer_403 =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nCache-Control: no-store\r\n"
    "Connection: close\r\n\r\n";
inline const std::string answer_404 =
    "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nCache-Control: no-store\r\n"
    "Connection: close\r\n\r\n";

} // namespace norvalesk::testing
