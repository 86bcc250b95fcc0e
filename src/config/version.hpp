#pragma once

#include <string_view>

namespace norvalesk::config {

// The program's version, e.g. "0.2.33". Defined in an object file of its own, so that a second
// executable can carry another version by linking only a different copy of that object.
std::string_view packed_version();

} // namespace norvalesk::config
