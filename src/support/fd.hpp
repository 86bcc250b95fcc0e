#pragma once

#include "support/result.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace norvalesk::support {

// The system's description of an error number, with the number: "No such file or directory (os error 2)".
[[nodiscard]] std::string errno_text(int error);

// Owns one file descriptor; closes it once.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    [[nodiscard]] int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1);
    // Closes now; the errno of a failed close, or 0.
    [[nodiscard]] int close();

private:
    int m_fd = -1;
};

// A write that failed, as its errno.
using IoStatus = std::expected<void, int>;

// Writes every byte, going on after interruptions and short writes.
[[nodiscard]] IoStatus write_all(int fd, const void* bytes, std::size_t size);
[[nodiscard]] inline IoStatus write_all(int fd, std::string_view bytes) { return write_all(fd, bytes.data(), bytes.size()); }
// The same at a file offset, leaving the descriptor's own position alone.
[[nodiscard]] IoStatus write_all_at(int fd, const void* bytes, std::size_t size, off_t offset);

// A second descriptor on the same open file (close-on-exec); the error is the system's text.
[[nodiscard]] Result<UniqueFd> duplicate(int fd);

enum class Blocking { No, Yes };
[[nodiscard]] Status set_blocking(int fd, Blocking blocking);

} // namespace norvalesk::support
