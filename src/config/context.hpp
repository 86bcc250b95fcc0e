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
    std::string pubkey; // Base64 of minisign's two-line public key text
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

// Builds the application context from the packed configuration.
Result<AppContext> inner(const AssetTable& assets);

} // namespace norvalesk::config
