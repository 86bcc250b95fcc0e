#pragma once

#include <string>

namespace norvalesk {

// A version-4 UUID in lower-case text, its 122 random bits from the system's cryptographic
// source, so ids stay distinct across threads and forked processes.
[[nodiscard]] std::string random_uuid_v4();

} // namespace norvalesk
