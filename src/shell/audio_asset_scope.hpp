#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace norvalesk::shell {

// Why a requested recording is not served; the server maps each to a status and no detail.
enum class AssetRefusal {
    Malformed,    // 400: a NUL byte in the path
    OutsideScope, // 403: relative, or not strictly below the scope folder once resolved
    Missing,      // 404: no such regular file below the scope folder
};

// Lexical test on already-resolved absolute paths, component by component, so that
// "/a/audio-evil/x" is not inside "/a/audio" and the folder itself is not inside itself.
[[nodiscard]] bool is_strictly_inside(const std::filesystem::path& root, const std::filesystem::path& candidate);

// Resolves `requested` (an absolute path, already percent-decoded) with symlinks and ".."
// taken into account, and answers its canonical form when it names a regular file strictly
// below `scope_root`. Paths outside the scope are refused as such whether or not they
// exist, so the answer reveals nothing about files elsewhere.
[[nodiscard]] std::expected<std::filesystem::path, AssetRefusal> resolve_in_scope(
    const std::filesystem::path& scope_root, std::string_view requested);

} // namespace norvalesk::shell
