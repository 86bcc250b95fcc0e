#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>

namespace norvalesk::support {

// One end of a TCP connection; IPv4 addresses are held in their IPv4-mapped IPv6 form, as a
// dual-stack socket connected to 127.0.0.1 shows in the kernel's IPv6 table.
struct TcpEndpoint {
    std::array<std::uint8_t, 16> address{};
    std::uint16_t port = 0;
    bool operator==(const TcpEndpoint&) const = default;

    [[nodiscard]] bool is_ipv4() const;
};

// Who holds a socket, as the kernel lists it. A connection its owner already closed (FIN_WAIT2,
// TIME_WAIT) is listed with inode 0 and uid 0: it belongs to nobody and must not pass for root.
struct SocketOwner {
    uid_t uid = 0;
    std::uint64_t inode = 0;
    bool operator==(const SocketOwner&) const = default;
};

} // namespace norvalesk::support
