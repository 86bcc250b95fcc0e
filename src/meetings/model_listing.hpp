#pragma once

#include "support/json.hpp"
#include "support/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::meetings::models {

// One file of the hub's listing of the snapshot.
struct RemoteFile {
    std::string path; // repository-relative, as listed
    std::uint64_t size = 0;
    std::optional<std::string> sha256; // 64 lower-case hexadecimal digits; none: verified by size

    friend bool operator==(const RemoteFile&, const RemoteFile&) = default;
};

// A listed path may only name a file below the model folder: relative, no "..", no empty or
// "." segments, no control characters (a NUL would cut the path short at the system call).
[[nodiscard]] bool is_confined_path(std::string_view path);

// The file entries of a listing body, in order; anything that is not a confined file entry is
// skipped, and a body that is not an array yields nothing.
[[nodiscard]] std::vector<RemoteFile> remote_files(const Json& listing);

// The listing body as the hub sent it: refused when it is not JSON or nests too deep.
[[nodiscard]] Result<std::vector<RemoteFile>> read_listing(std::string_view body);

} // namespace norvalesk::meetings::models
