/*
 * Turns a requested path into an open descriptor and reads from it by position. The path is vetted
 * first, then opened, and the type, size and location are taken again from the descriptor, so they
 * describe the very file that later reads use. Ownership moves with the object, and -1 marks one
 * that has nothing to close.
 */
#include "shell/audio_asset_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace norvalesk::shell {

namespace fs = std::filesystem;

std::expected<AssetFile, AssetRefusal> AssetFile::open(const fs::path& scope_root, std::string_view requested) {
    auto resolved = resolve_in_scope(scope_root, requested);
    if (!resolved) return std::unexpected(resolved.error());

    // O_NONBLOCK keeps a FIFO planted under the scope from stalling the server thread in open().
    int fd = ::open(resolved->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::unexpected(AssetRefusal::Missing);
    // The object owns fd from here on, so each early return below closes it.
    AssetFile file(fd, 0, *resolved);

    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(AssetRefusal::Missing);
    file.m_size = static_cast<std::uint64_t>(info.st_size);

    std::error_code error;
    // This link names the file actually opened. O_NOFOLLOW covers just the last component, so a
    // parent folder swapped after resolving shows up here.
    fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    if (error) return std::unexpected(AssetRefusal::Missing);
    fs::path root = fs::canonical(scope_root, error);
    if (error) return std::unexpected(AssetRefusal::Missing);
    if (!is_strictly_inside(root, opened)) return std::unexpected(AssetRefusal::OutsideScope);
    return file;
}

AssetFile::AssetFile(int fd, std::uint64_t size, fs::path path) : m_fd(fd), m_size(size), m_path(std::move(path)) {}

AssetFile::AssetFile(AssetFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size), m_path(std::move(other.m_path)) {}

AssetFile& AssetFile::operator=(AssetFile&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor held so far; without the self check, this would close the file
        // being kept.
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
        m_path = std::move(other.m_path);
    }
    return *this;
}

AssetFile::~AssetFile() {
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<std::size_t> AssetFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
    for (;;) {
        // pread leaves the descriptor's position alone, so calls may come in any order; one
        // interrupted by a signal is retried.
        ssize_t count = ::pread(m_fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) return std::nullopt;
    }
}

} // namespace norvalesk::shell
