#pragma once

#include "config/assets.hpp"
#include "config/permissions.hpp"
#include "support/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace norvalesk::config {

struct PackageInfo {
    std::string name;
    std::string version;
    std::string identifier;
    std::string description;
    std::string authors;
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    // Base64 of minisign's two-line public key text. Empty when the build was given no key: the
    // updater then refuses every package, since none can be verified.
    std::string pubkey;
};

struct WindowIcon {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> rgba; // rows from the top
};

// Everything the shell needs, fixed at build time.
struct AppContext {
    PackageInfo package;
    UpdaterSettings updater;
    std::string asset_scope; // "$APPDATA/meetings/audio/**"
    PermissionTable permissions;
    const AssetTable* assets = nullptr;
    WindowIcon icon;
};

// Builds the application context from the packed configuration and the given table and icon.
// Fails only on a build fault: a permission reference that does not resolve, a malformed
// updater key, an icon whose pixels do not match its size.
[[nodiscard]] Result<AppContext> inner(const AssetTable& assets, WindowIcon icon);

// The default window icon decoded from icons/32x32.png at build time, and the context with it;
// both are defined by the norvalesk_packed_assets library.
WindowIcon packed_window_icon();
[[nodiscard]] Result<AppContext> inner(const AssetTable& assets);

} // namespace norvalesk::config
