#include "config/version.hpp"

#ifndef NORVALESK_VERSION
#error "NORVALESK_VERSION must come from the build (the project version)"
#endif

namespace norvalesk::config {

// Nothing else may live in this file: an executable that links its own copy must not also pull
// this one out of the library.
std::string_view packed_version() { return NORVALESK_VERSION; }

} // namespace norvalesk::config
