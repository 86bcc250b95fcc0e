#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norvalesk::gate::clock {

// The current UTC time as 2026-12-14T10:46:29Z, whole seconds.
std::string now_iso8601_utc();

// The same without "-" and ":", as 20261214T104629Z, for file names.
std::string now_file_stamp();

// Formats seconds since 1970-01-01T00:00:00Z; negative counts are taken as 0.
std::string iso8601_utc_from_seconds(std::int64_t seconds);

std::string file_stamp_from_iso8601(std::string_view iso8601);

} // namespace norvalesk::gate::clock
