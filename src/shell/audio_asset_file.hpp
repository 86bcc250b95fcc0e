#pragma once

#include "shell/audio_asset_scope.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace norvalesk::shell {

// A recording opened for serving: the scope is checked on the canonical path and checked
// again on the opened descriptor, so a folder swapped for a symlink in between cannot
// redirect the read.
class AssetFile {
public:
    [[nodiscard]] static std::expected<AssetFile, AssetRefusal> open(const std::filesystem::path& scope_root,
                                                                     std::string_view requested);

    AssetFile(AssetFile&& other) noexcept;
    AssetFile& operator=(AssetFile&& other) noexcept;
    AssetFile(const AssetFile&) = delete;
    AssetFile& operator=(const AssetFile&) = delete;
    ~AssetFile();

    [[nodiscard]] std::uint64_t size() const { return m_size; }
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

    // Reads up to buffer.size() bytes at `offset`; 0 at the end of the file, nullopt on an I/O error.
    [[nodiscard]] std::optional<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const;

private:
    AssetFile(int fd, std::uint64_t size, std::filesystem::path path);

    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::filesystem::path m_path;
};

} // namespace norvalesk::shell
