/*
 * Recognises IPv4-mapped addresses by their fixed twelve-byte prefix: ten zero bytes, then ff ff.
 */
#include "support/tcp_endpoint.hpp"

#include <algorithm>

namespace norvalesk::support {

bool TcpEndpoint::is_ipv4() const {
    return std::all_of(address.begin(), address.begin() + 10, [](std::uint8_t byte) { return byte == 0; }) &&
           address[10] == 0xff && address[11] == 0xff;
}

} // namespace norvalesk::support
