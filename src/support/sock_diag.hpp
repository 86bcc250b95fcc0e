#pragma once

#include "support/result.hpp"
#include "support/tcp_endpoint.hpp"

#include <optional>

namespace norvalesk::support {

// Asks the kernel (NETLINK_SOCK_DIAG) for the one TCP socket whose local end is `local` and whose
// remote end is `remote`: a single exact lookup, whatever the size of the socket table. Nothing
// when no live socket has that pair (also when the kernel only keeps a closed connection's
// TIME_WAIT entry); an error when the kernel cannot answer such requests at all.
[[nodiscard]] Result<std::optional<SocketOwner>> tcp_socket_owner(const TcpEndpoint& local,
                                                                  const TcpEndpoint& remote);

} // namespace norvalesk::support
