#pragma once

#include "support/result.hpp"
#include "support/tcp_endpoint.hpp"

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace norvalesk::support {

// The owner of the socket whose local end is `local` and whose remote end is `remote`, in the text
// of one of the kernel's socket tables (/proc/net/tcp or /proc/net/tcp6); nothing when no line
// names that pair, or when the line that does has inode 0 (a closed connection owns no socket).
[[nodiscard]] std::optional<uid_t> socket_owner_in_table(std::string_view table, const TcpEndpoint& local,
                                                         const TcpEndpoint& remote);

// The owner of the socket with that pair, read line by line from /proc/self/net/tcp and tcp6:
// what is left where the kernel cannot be asked for one pair, at a cost that grows with the table.
[[nodiscard]] std::optional<uid_t> socket_owner_in_kernel_tables(const TcpEndpoint& local, const TcpEndpoint& remote);

// The user whose process holds the other end of the accepted loopback connection `connection`:
// loopback peers are processes on this machine, and the kernel names who owns their socket. Asked
// through NETLINK_SOCK_DIAG for that one pair; only a kernel that cannot answer that (nor find
// our own end) has its tables read instead. Fails when the other end is not found (it went away or already closed, or
// it is not on this host).
[[nodiscard]] Result<uid_t> loopback_peer_uid(int connection);

// Whether the other end of `connection` is a process of the user running this one. Loopback
// servers serve nobody else: another user of the machine could otherwise read what they answer.
[[nodiscard]] bool peer_is_same_user(int connection);

} // namespace norvalesk::support
