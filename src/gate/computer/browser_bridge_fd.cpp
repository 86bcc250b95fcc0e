/*
 * Wraps descriptors and Unix stream sockets in helpers that report failures as text made from
 * errno. connect_unix and listen_unix both build their address in address_of and own the socket
 * from the moment it exists, so an early return closes it. Descriptors are created close-on-exec,
 * so a program started later does not inherit them.
 */
#include "gate/computer/browser_bridge_fd.hpp"

#include "support/text.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace norvalesk::gate::computer::browser_bridge {

std::string errno_text(int error) {
    return concat(std::strerror(error), " (os error ", std::to_string(error), ")");
}

// fd must not be the descriptor already held, or the object would keep a number it has just
// closed.
void UniqueFd::reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

Result<UniqueFd> duplicate(int fd) {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return failure(errno_text(errno));
    return UniqueFd(copy);
}

namespace {

Result<sockaddr_un> address_of(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The terminating null needs room too: with the 108 bytes Linux gives sun_path, 107 bytes fit
    // and 108 are refused instead of cut short.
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
        status = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (status != 0 && errno == EINTR);
    if (status != 0) return failure(errno_text(errno));
    return fd;
}

Result<UniqueFd> listen_unix(const std::filesystem::path& path) {
    auto address = NV_TRY(address_of(path));
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return failure(errno_text(errno));
    // bind creates the socket file and fails if the path exists, so the caller removes a leftover
    // first.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return failure(errno_text(errno));
    if (::listen(fd.get(), 8) != 0) return failure(errno_text(errno));
    return fd;
}

Result<uid_t> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return failure(errno_text(errno));
    return credentials.uid;
}

Status set_blocking(int fd, Blocking blocking) {
    // The flags are read first because F_SETFL replaces them as a whole.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return failure(errno_text(errno));
    flags = blocking == Blocking::Yes ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    if (::fcntl(fd, F_SETFL, flags) != 0) return failure(errno_text(errno));
    return {};
}

} // namespace norvalesk::gate::computer::browser_bridge
