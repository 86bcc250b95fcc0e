#pragma once

#include <string_view>

namespace norvalesk::config {

// What a release build is given for its updater: the release manifest's address and Base64 of
// the minisign public key (empty when the build was given none). Defined in an object file of
// its own, so that a second executable can carry other settings by linking only another copy.
std::string_view packed_release_manifest_url();
std::string_view packed_updater_pubkey();

} // namespace norvalesk::config
