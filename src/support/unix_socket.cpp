/*
 * Opens Unix-domain stream sockets for either side of a connection and asks the kernel who the
 * peer is. Both openers turn the path into a socket address before they create a descriptor, and
 * failures come back as errno text.
 */
#include "support/unix_socket.hpp"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace norvalesk::support {

namespace {

Result<sockaddr_un> address_of(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The terminating NUL must fit too: with Linux's 108-byte sun_path the longest path is 107
    // bytes.
    if (text.size() >= sizeof(address.sun_path)) return failure(errno_text(ENAMETOOLONG));
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

} // namespace

Result<UniqueFd> connect_unix(const std::filesystem::path& path) {
    auto address = NV_TRY(address_of(path));
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return failure(errno_text(errno));
    int status;
    do {
        // A signal can interrupt the wait for room in the listener's queue; the connection is then
        // tried again.
        status = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (status != 0 && errno == EINTR);
    if (status != 0) return failure(errno_text(errno));
    return fd;
}

Result<UniqueFd> listen_unix(const std::filesystem::path& path, int backlog) {
    auto address = NV_TRY(address_of(path));
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return failure(errno_text(errno));
    // Binding creates the socket file and fails if something already exists at the path.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return failure(errno_text(errno));
    if (::listen(fd.get(), backlog) != 0) return failure(errno_text(errno));
    return fd;
}

Result<uid_t> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    // The kernel recorded these credentials when the connection was set up, so they do not follow
    // later changes in the peer.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return failure(errno_text(errno));
    return credentials.uid;
}

} // namespace norvalesk::support
