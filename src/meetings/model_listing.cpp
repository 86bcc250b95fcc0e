/*
 * Turns the hub's JSON listing into the files to download. read_listing refuses a body that cannot
 * be parsed within bounds and passes the value to remote_files, which drops unusable entries one
 * by one instead of failing the whole listing. A missing size or digest is tolerated, but a bad
 * path is not, since the path names a place below the model folder.
 */
#include "meetings/model_listing.hpp"

#include "support/text.hpp"

#include <algorithm>
#include <cctype>

namespace norvalesk::meetings::models {

namespace {

// A non-negative integer held as signed counts too; -1, 12.0 and "12" give none.
std::optional<std::uint64_t> byte_count(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
    return std::nullopt;
}

// A digest of the wrong length or with a non-hexadecimal character is treated as absent, so the
// entry stays listed without one.
std::optional<std::string> lfs_digest(const Json& entry) {
    auto lfs = entry.find("lfs");
    if (lfs == entry.end() || !lfs->is_object()) return std::nullopt;
    auto oid = lfs->find("oid");
    if (oid == lfs->end() || !oid->is_string()) return std::nullopt;
    std::string digest = oid->get<std::string>();
    if (digest.size() != 64 || !std::ranges::all_of(digest, [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return std::nullopt;
    std::ranges::transform(digest, digest.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return digest;
}

} // namespace

bool is_confined_path(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    if (std::ranges::any_of(path, [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
    std::size_t start = 0;
    // The bound is <= so that a trailing slash is caught: for "a/" the second round starts at 2,
    // the path's size, and finds an empty segment.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        auto segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

std::vector<RemoteFile> remote_files(const Json& listing) {
    std::vector<RemoteFile> files;
    if (!listing.is_array()) return files;
    for (const auto& entry : listing) {
        if (!entry.is_object()) continue;
        auto type = entry.find("type");
        auto path = entry.find("path");
        if (type == entry.end() || *type != "file" || path == entry.end() || !path->is_string()) continue;
        RemoteFile file{path->get<std::string>(), 0, lfs_digest(entry)};
        if (!is_confined_path(file.path)) continue;
        // The entry's own size comes first, then the one under "lfs"; with neither usable the size
        // stays 0.
        if (auto size = entry.find("size"); size != entry.end() && byte_count(*size)) {
            file.size = *byte_count(*size);
        } else if (auto lfs = entry.find("lfs"); lfs != entry.end() && lfs->is_object()) {
            if (auto lfs_size = lfs->find("size"); lfs_size != lfs->end() && byte_count(*lfs_size))
                file.size = *byte_count(*lfs_size);
        }
        files.push_back(std::move(file));
    }
    return files;
}

Result<std::vector<RemoteFile>> read_listing(std::string_view body) {
    auto listing = parse_bounded(body);
    if (!listing.error.empty()) return failure(concat("a resposta do Hugging Face não é JSON: ", listing.error));
    if (listing.too_deep)
        return failure(concat("a resposta do Hugging Face aninha mais de ", std::to_string(max_json_depth), " níveis"));
    return remote_files(listing.value);
}

} // namespace norvalesk::meetings::models
