/*
 * Decides whether a requested path names a regular file below a scope folder. Both paths are
 * resolved and compared twice: in a form that tolerates missing files, to settle whether the
 * request is outside, then in the strict form that needs them to exist. The comparison itself
 * works on path components and never reads the disk.
 */
#include "shell/audio_asset_scope.hpp"

#include <system_error>
#include <vector>

namespace norvalesk::shell {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> components_of(const fs::path& path) {
    std::vector<fs::path> parts;
    for (const auto& part : path.lexically_normal())
        if (!part.empty()) parts.push_back(part); // a trailing "/" shows up as an empty part
    return parts;
}

} // namespace

bool is_strictly_inside(const fs::path& root, const fs::path& candidate) {
    if (!root.is_absolute() || !candidate.is_absolute()) return false;
    auto root_parts = components_of(root);
    auto candidate_parts = components_of(candidate);
    // "/a/audio" has three parts ("/", "a", "audio"), so a candidate needs at least four. This
    // also keeps the indexing below in bounds.
    if (candidate_parts.size() <= root_parts.size()) return false;
    for (std::size_t i = 0; i < root_parts.size(); ++i)
        if (root_parts[i] != candidate_parts[i]) return false;
    return true;
}

std::expected<fs::path, AssetRefusal> resolve_in_scope(const fs::path& scope_root, std::string_view requested) {
    // A C string ends at the first NUL, so system calls would see a shorter path than the one
    // requested.
    if (requested.find('\0') != std::string_view::npos) return std::unexpected(AssetRefusal::Malformed);
    fs::path path{std::string(requested)};
    if (!path.is_absolute()) return std::unexpected(AssetRefusal::OutsideScope);

    // First on the weak form, which exists for missing paths too: "outside" must not depend
    // on whether the outside file exists.
    std::error_code error;
    fs::path weak_root = fs::weakly_canonical(scope_root, error);
    if (error) return std::unexpected(AssetRefusal::Missing);
    fs::path weak = fs::weakly_canonical(path, error);
    if (error) return std::unexpected(AssetRefusal::Missing);
    if (!is_strictly_inside(weak_root, weak)) return std::unexpected(AssetRefusal::OutsideScope);

    fs::path root = fs::canonical(scope_root, error);
    if (error) return std::unexpected(AssetRefusal::Missing);
    fs::path resolved = fs::canonical(path, error);
    if (error) return std::unexpected(AssetRefusal::Missing);
    // Checked again because links may have changed since the weak pass, and this is the path
    // handed back.
    if (!is_strictly_inside(root, resolved)) return std::unexpected(AssetRefusal::OutsideScope);
    if (!fs::is_regular_file(resolved, error) || error) return std::unexpected(AssetRefusal::Missing);
    return resolved;
}

} // namespace norvalesk::shell
