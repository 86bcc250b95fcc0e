#pragma once

#include "support/result.hpp"

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace norvalesk::support {

// One end of a TCP connection; IPv4 addresses are held in their IPv4-mapped IPv6 form, as a
// dual-stack socket connected to 127.0.0.1 shows in the kernel's IPv6 table.
struct TcpEndpoint {
    std::array<std::uint8_t, 16> address{};
    std::uint16_t port = 0;
    bool operator==(const TcpEndpoint&) const = default;
};

// The owner of the socket whose local end is `local` and whose remote end is `remote`, in the text
// of one of the kernel's socket tables (/proc/net/tcp or /proc/net/tcp6); nothing when no line
// names that pair.
[[nodiscard]] std::optional<uid_t> socket_owner_in_table(std::string_view table, const TcpEndpoint& local,
                                                         const TcpEndpoint& remote);

// The user whose process holds the other end of the accepted loopback connection `connection`:
// loopback peers are processes on this machine, and the kernel's socket table names who owns their
// socket. Fails when the other end is not found there (it went away, or it is not on this host).
[[nodiscard]] Result<uid_t> loopback_peer_uid(int connection);

// Whether the other end of `connection` is a process of the user running this one. Loopback
// servers serve nobody else: another user of the machine could otherwise read what they answer.
[[nodiscard]] bool peer_is_same_user(int connection);

} // namespace norvalesk::support
