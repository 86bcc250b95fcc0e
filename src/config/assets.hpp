#pragma once

#include "support/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::config {

// One file of the built web interface, stored as a single brotli stream.
struct PackedAsset {
    std::string_view key; // path from the root of the web interface, with a leading "/"
    std::span<const std::uint8_t> data;
    std::size_t size; // decompressed size
};

// A served file: its table key (after the fallbacks), content type and bytes.
struct ServedAsset {
    std::string_view key;
    std::string_view content_type;
    std::string bytes;
};

class AssetTable {
public:
    AssetTable(std::span<const PackedAsset> assets, std::span<const std::string_view> script_hashes);

    // The table generated from the build's web interface; defined by the norvalesk_packed_assets
    // library, so only programs that link it can call this.
    static const AssetTable& packed();

    [[nodiscard]] const PackedAsset* find(std::string_view key) const;
    // Fails unless the record is one complete brotli stream of exactly the recorded size.
    [[nodiscard]] Result<std::string> decompress(const PackedAsset& asset) const;

    // Takes the raw path of a request on the shell's scheme. Anything from "?" or "#" on is
    // dropped and the rest percent-decoded; a path with a malformed escape matches no key and so
    // gets the workspace page like any unknown path. Without its trailing "/" the path is tried
    // as is, then with ".html", then with "/index.html", and finally "/index.html" is served (the
    // empty path included). Fails only when a record is corrupt or the table has no "/index.html".
    [[nodiscard]] Result<ServedAsset> serve(std::string_view request_path) const;

    [[nodiscard]] std::span<const PackedAsset> assets() const { return m_assets; }
    // "'sha256-<base64>'" for every script, sorted in byte order.
    [[nodiscard]] std::span<const std::string_view> script_hashes() const { return m_script_hashes; }

private:
    std::span<const PackedAsset> m_assets;
    std::span<const std::string_view> m_script_hashes;
};

// By the key's extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view key);

} // namespace norvalesk::config
