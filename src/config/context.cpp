/*
 * Assembles the shell's context from values packed into the program. inner() checks the icon, then
 * resolves the permissions, then validates the updater settings, and returns the first failure
 * instead of a partial context. The result points to the caller's asset table and views the icon's
 * pixels, so both must outlive it.
 */
#include "config/context.hpp"

#include "config/release_settings.hpp"
#include "config/updater_key.hpp"
#include "config/version.hpp"
#include "support/text.hpp"

#include <string>

namespace norvalesk::config {

namespace {

constexpr std::string_view manifest_suffix = "/norvalesk/latest/latest.json";

PackageInfo package_info() {
    return {
        .name = "Norvalesk",
        .version = std::string(packed_version()),
        .identifier = "com.norvalesk.desktop",
        .description = "Norvalesk desktop shell",
        .authors = "Norvalesk",
    };
}

// An empty key skips the minisign check and is passed on as it is. The address has no such
// exemption: an empty one fails the prefix test.
Result<UpdaterSettings> updater_settings() {
    UpdaterSettings settings{.endpoints = {std::string(packed_release_manifest_url())},
                             .pubkey = std::string(packed_updater_pubkey())};
    for (const auto& endpoint : settings.endpoints)
        if (!endpoint.starts_with("https://") || !endpoint.ends_with(manifest_suffix))
            return failure(concat("release manifest address ", endpoint, " is not https ending in ", manifest_suffix));
    if (!settings.pubkey.empty()) NV_TRY_STATUS(check_minisign_public_key(settings.pubkey));
    return settings;
}

} // namespace

Result<AppContext> inner(const AssetTable& assets, WindowIcon icon) {
    // Four bytes per pixel, so 32 x 32 needs 4096. Negative sides are refused first, because the
    // cast to size_t would turn them into huge values.
    if (icon.width < 0 || icon.height < 0
        || icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
        return failure(concat("window icon: ", std::to_string(icon.rgba.size()), " bytes for ",
                              std::to_string(icon.width), " x ", std::to_string(icon.height), " pixels"));
    auto permissions = NV_TRY(PermissionTable::resolve(permission_catalogue(), permission_sets()));
    auto updater = NV_TRY(updater_settings());
    return AppContext{
        .package = package_info(),
        .updater = std::move(updater),
        .asset_scope = "$APPDATA/meetings/audio/**",
        .permissions = std::move(permissions),
        .assets = &assets,
        .icon = icon,
    };
}

} // namespace norvalesk::config
