#pragma once

#include "support/result.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace norvalesk::gate::computer::browser_bridge {

using Clock = std::chrono::steady_clock;
// An overall deadline across every read or write of one exchange; none waits forever.
using Deadline = std::optional<Clock::time_point>;

inline Deadline deadline_after(std::chrono::milliseconds span) { return Clock::now() + span; }

// The system's description of an error number, with the number: "No such file or directory (os error 2)".
std::string errno_text(int error);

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
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// A second descriptor on the same open file (close-on-exec); the error is the system's text.
[[nodiscard]] Result<UniqueFd> duplicate(int fd);

// Connects a Unix-domain stream socket to the path.
[[nodiscard]] Result<UniqueFd> connect_unix(const std::filesystem::path& path);

// Binds and listens on the path (the caller removes any older file first).
[[nodiscard]] Result<UniqueFd> listen_unix(const std::filesystem::path& path);

// The user id of the process on the other end of a connected Unix-domain socket.
[[nodiscard]] Result<uid_t> peer_uid(int fd);

enum class Blocking { No, Yes };
[[nodiscard]] Status set_blocking(int fd, Blocking blocking);

} // namespace norvalesk::gate::computer::browser_bridge
