// Checks the table packed from this build's web interface, not a table made for the test.
#include "config/assets.hpp"
#include "config/context.hpp"
#include "config/script_hash.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace norvalesk::config {
namespace {

const AssetTable& table() { return AssetTable::packed(); }

TEST(PackedAssetsTest, HoldsTheFivePages) {
    for (auto page : {"/index.html", "/login.html", "/onboarding.html", "/gate.html", "/overlay.html"}) {
        // Looked up with find first, because serve answers an unknown path with /index.html and
        // would hide a missing page.
        const auto* asset = table().find(page);
        ASSERT_NE(asset, nullptr) << page;
        auto served = table().serve(page);
        ASSERT_TRUE(served) << served.error();
        EXPECT_EQ(served->content_type, "text/html") << page;
    }
}

TEST(PackedAssetsTest, KeysAreUniqueRootedPaths) {
    std::set<std::string_view> keys;
    for (const auto& asset : table().assets()) {
        EXPECT_TRUE(asset.key.starts_with('/')) << asset.key;
        EXPECT_FALSE(asset.key.ends_with('/')) << asset.key;
        // insert reports false in its second member when the key is already there, which names the
        // duplicate itself.
        EXPECT_TRUE(keys.insert(asset.key).second) << asset.key << " twice";
    }
}

TEST(PackedAssetsTest, EveryRecordDecompressesToItsRecordedSize) {
    // Without this, an empty table would pass because the loop has nothing to check.
    ASSERT_FALSE(table().assets().empty());
    for (const auto& asset : table().assets()) {
        auto bytes = table().decompress(asset);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(bytes->size(), asset.size) << asset.key;
    }
}

TEST(PackedAssetsTest, ScriptHashesAreThoseOfTheDecompressedScripts) {
    // A list and not a set, so two scripts with equal content need two entries in the table as
    // well.
    std::vector<std::string> computed;
    for (const auto& asset : table().assets()) {
        if (!is_script_key(asset.key)) continue;
        auto bytes = table().decompress(asset);
        ASSERT_TRUE(bytes) << bytes.error();
        // Hashed after decompression, since the hash has to match the script's content and not its
        // packed form.
        computed.push_back(script_hash_source(*bytes));
    }
    // The table lists its hashes in sorted order while the scripts are visited in table order, so
    // both must be sorted before they can be compared.
    std::ranges::sort(computed);

    std::vector<std::string> listed(table().script_hashes().begin(), table().script_hashes().end());
    EXPECT_TRUE(std::ranges::is_sorted(listed));
    EXPECT_EQ(listed, computed);
    for (const auto& hash : listed) EXPECT_EQ(hash.size(), 53u) << hash;
}

TEST(PackedAssetsTest, WorkspacePageHasItsSkeleton) {
    auto served = table().serve("/index.html");
    ASSERT_TRUE(served) << served.error();
    const auto& html = served->bytes;
    EXPECT_THAT(html, ::testing::HasSubstr("lang=\"pt-BR\""));
    EXPECT_THAT(html, ::testing::HasSubstr("id=\"root\""));
    // An unknown path is answered with the same page.
    auto fallback = table().serve("/no/such/page");
    ASSERT_TRUE(fallback) << fallback.error();
    // The key tells which asset really answered.
    EXPECT_EQ(fallback->key, "/index.html");
}

TEST(PackedAssetsTest, PagesReferOnlyToPackedFiles) {
    // The re delimiter is needed because the pattern contains a parenthesis followed by a quote,
    // which would end a plain raw string. Only addresses that begin with a slash match, and group
    // 1 holds the path without its quotes.
    const std::regex reference(R"re((?:src|href)="(/[^"]*)")re");
    for (const auto& asset : table().assets()) {
        if (!asset.key.ends_with(".html")) continue;
        auto html = table().decompress(asset);
        ASSERT_TRUE(html) << html.error();
        // The iterator points into html, which therefore has to stay alive and unchanged during
        // the loop.
        for (std::sregex_iterator it(html->begin(), html->end(), reference), end; it != end; ++it) {
            auto path = (*it)[1].str();
            EXPECT_NE(table().find(path), nullptr) << asset.key << " refers to " << path;
        }
    }
}

TEST(PackedAssetsTest, WindowIconIsThe32PixelIcon) {
    auto icon = packed_window_icon();
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    // 32 * 32 pixels of 4 bytes each; the test stops here on a mismatch because the next checks
    // index into the buffer.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // The artwork is a rounded tile: transparent corners, an opaque centre.
    EXPECT_EQ(icon.rgba[3], 0) << "top-left alpha";
    // Row 16, column 16, fourth byte of the pixel: offset 2115.
    EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255) << "centre alpha";
    auto context = inner(table());
    ASSERT_TRUE(context) << context.error();
    // Compares addresses, not content: the context must refer to the same pixels and the same
    // table and not to copies.
    EXPECT_EQ(context->icon.rgba.data(), icon.rgba.data());
    EXPECT_EQ(context->assets, &table());
}

} // namespace
} // namespace norvalesk::config
