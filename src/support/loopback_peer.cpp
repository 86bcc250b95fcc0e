#include "support/loopback_peer.hpp"

#include "support/sock_diag.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace norvalesk::support {

namespace {

// The tables are the kernel's, yet one line is never longer than this.
constexpr std::size_t max_line_bytes = 512;

std::optional<std::uint32_t> hex_word(std::string_view text) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "0100007F:1F90" (IPv4) or 32 hex digits and a port (IPv6). The kernel prints each 32-bit word of
// the address as the number it holds in memory, so copying the number back restores the bytes.
std::optional<TcpEndpoint> parse_endpoint(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto address = text.substr(0, colon);
    auto port = hex_word(text.substr(colon + 1));
    if (!port || *port > 0xffff || (address.size() != 8 && address.size() != 32)) return std::nullopt;
    TcpEndpoint endpoint;
    endpoint.port = static_cast<std::uint16_t>(*port);
    std::size_t offset = 0;
    if (address.size() == 8) {
        endpoint.address[10] = 0xff;
        endpoint.address[11] = 0xff;
        offset = 12;
    }
    for (std::size_t i = 0; i < address.size(); i += 8) {
        auto word = hex_word(address.substr(i, 8));
        if (!word) return std::nullopt;
        std::memcpy(endpoint.address.data() + offset + i / 2, &*word, sizeof *word);
    }
    return endpoint;
}

// The next field separated by spaces, taken off the front of `line`.
std::string_view next_field(std::string_view& line) {
    auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    auto end = line.find(' ');
    auto field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

template<typename Number>
std::optional<Number> decimal(std::string_view text) {
    Number value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ..."
std::optional<uid_t> owner_if_pair(std::string_view line, const TcpEndpoint& local, const TcpEndpoint& remote) {
    (void)next_field(line);
    auto line_local = parse_endpoint(next_field(line));
    if (!line_local || *line_local != local) return std::nullopt;
    auto line_remote = parse_endpoint(next_field(line));
    if (!line_remote || *line_remote != remote) return std::nullopt;
    for (int skipped = 0; skipped < 4; ++skipped) (void)next_field(line);
    auto uid = decimal<uid_t>(next_field(line));
    (void)next_field(line);
    auto inode = decimal<std::uint64_t>(next_field(line));
    if (!uid || !inode || *inode == 0) return std::nullopt;
    return uid;
}

std::optional<TcpEndpoint> endpoint_of(const sockaddr_storage& address) {
    TcpEndpoint endpoint;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        endpoint.address[10] = 0xff;
        endpoint.address[11] = 0xff;
        std::memcpy(endpoint.address.data() + 12, &v4.sin_addr, 4);
        endpoint.port = ntohs(v4.sin_port);
        return endpoint;
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        std::memcpy(endpoint.address.data(), &v6.sin6_addr, 16);
        endpoint.port = ntohs(v6.sin6_port);
        return endpoint;
    }
    return std::nullopt;
}

std::optional<uid_t> owner_in_file(const char* path, const TcpEndpoint& local, const TcpEndpoint& remote) {
    std::ifstream table(path);
    std::string line;
    while (std::getline(table, line)) {
        if (line.size() > max_line_bytes) return std::nullopt;
        if (auto owner = owner_if_pair(line, local, remote)) return owner;
    }
    return std::nullopt;
}

} // namespace

std::optional<uid_t> socket_owner_in_table(std::string_view table, const TcpEndpoint& local,
                                           const TcpEndpoint& remote) {
    while (!table.empty()) {
        auto end = table.find('\n');
        auto line = table.substr(0, end);
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
        if (line.size() > max_line_bytes) return std::nullopt;
        if (auto owner = owner_if_pair(line, local, remote)) return owner;
    }
    return std::nullopt;
}

std::optional<uid_t> socket_owner_in_kernel_tables(const TcpEndpoint& local, const TcpEndpoint& remote) {
    // A dual-stack client socket is listed in the IPv6 table even when it reached an IPv4 address.
    for (const char* path : {"/proc/self/net/tcp", "/proc/self/net/tcp6"})
        if (auto owner = owner_in_file(path, local, remote)) return owner;
    return std::nullopt;
}

Result<uid_t> loopback_peer_uid(int connection) {
    sockaddr_storage ours{};
    sockaddr_storage theirs{};
    socklen_t ours_length = sizeof ours;
    socklen_t theirs_length = sizeof theirs;
    if (::getsockname(connection, reinterpret_cast<sockaddr*>(&ours), &ours_length) != 0 ||
        ::getpeername(connection, reinterpret_cast<sockaddr*>(&theirs), &theirs_length) != 0)
        return failure(std::system_category().message(errno));
    auto server = endpoint_of(ours);
    auto peer = endpoint_of(theirs);
    if (!server || !peer) return failure("not a TCP connection");
    // The peer's socket has our ends the other way round: its local end is our remote one.
    auto asked = tcp_socket_owner(*peer, *server);
    if (asked && *asked) return (*asked)->uid;
    // "Not found" is believed from a kernel that finds our own end of the connection; one without
    // the TCP part of sock_diag answers that for every socket.
    if (asked) {
        auto own = tcp_socket_owner(*server, *peer);
        if (own && *own) return failure("the other end of the connection is not a live socket of this host");
    }
    if (auto owner = socket_owner_in_kernel_tables(*peer, *server)) return *owner;
    return failure("the other end of the connection is not in the kernel's socket table");
}

bool peer_is_same_user(int connection) {
    auto owner = loopback_peer_uid(connection);
    return owner && *owner == ::geteuid();
}

} // namespace norvalesk::support
