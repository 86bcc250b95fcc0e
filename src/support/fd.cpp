/*
 * Closes, writes, duplicates and reconfigures descriptors, turning errno into a returned value.
 * The write loops hand back the raw number, while duplicate and set_blocking return it as text
 * from errno_text. UniqueFd marks its empty state with a negative descriptor.
 */
#include "support/fd.hpp"

#include "support/text.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace norvalesk::support {

std::string errno_text(int error) {
    return concat(std::strerror(error), " (os error ", std::to_string(error), ")");
}

void UniqueFd::reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

int UniqueFd::close() {
    if (m_fd < 0) return 0;
    // Released before the close, so the destructor cannot close the number again even if this
    // fails.
    const int result = ::close(release());
    return result == 0 ? 0 : errno;
}

IoStatus write_all(int fd, const void* bytes, std::size_t size) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(fd, at, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

IoStatus write_all_at(int fd, const void* bytes, std::size_t size, off_t offset) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, at, size, offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        at += written;
        size -= static_cast<std::size_t>(written);
        // After 100 of 300 bytes at offset 1000, the remaining 200 go to 1100.
        offset += written;
    }
    return {};
}

Result<UniqueFd> duplicate(int fd) {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return failure(errno_text(errno));
    return UniqueFd(copy);
}

// The flag belongs to the open file, so descriptors made by duplicate change mode too.
Status set_blocking(int fd, Blocking blocking) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return failure(errno_text(errno));
    flags = blocking == Blocking::Yes ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    if (::fcntl(fd, F_SETFL, flags) != 0) return failure(errno_text(errno));
    return {};
}

} // namespace norvalesk::support
