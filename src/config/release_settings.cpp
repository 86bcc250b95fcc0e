#include "config/release_settings.hpp"

#ifndef NORVALESK_RELEASE_MANIFEST_URL
#error "NORVALESK_RELEASE_MANIFEST_URL must come from the build"
#endif
#ifndef NORVALESK_UPDATER_PUBKEY
#error "NORVALESK_UPDATER_PUBKEY must come from the build (it may be empty)"
#endif

namespace norvalesk::config {

// Nothing else may live in this file (see the header).
std::string_view packed_release_manifest_url() { return NORVALESK_RELEASE_MANIFEST_URL; }
std::string_view packed_updater_pubkey() { return NORVALESK_UPDATER_PUBKEY; }

} // namespace norvalesk::config
