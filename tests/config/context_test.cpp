/*
 * Checks the application context built from an asset table and a window icon, and the validation
 * of the updater's public key. The context refers to the caller's table and pixels instead of
 * copying them, and it is refused when the pixel data does not fit the icon's dimensions. Key
 * texts are generated here, so each rule of the format can be broken separately.
 */
#include "config/context.hpp"
#include "config/test_asset_table.hpp"
#include "config/updater_key.hpp"

#include "support/encoding.hpp"

#include <gtest/gtest.h>

#include <array>

namespace norvalesk::config {
namespace {

// Four pixels of four bytes each, which is the 16 bytes a 2 × 2 icon needs.
constexpr std::array<std::uint8_t, 16> two_pixels{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};

TEST(ApplicationContextTest, CarriesThePackedConfiguration) {
    auto files = testing::make_table({{"/index.html", "<html></html>"}});
    auto context = inner(files.table(), WindowIcon{.width = 2, .height = 2, .rgba = two_pixels});
    ASSERT_TRUE(context) << context.error();

    EXPECT_EQ(context->package.name, "Norvalesk");
    EXPECT_EQ(context->package.version, NORVALESK_PROJECT_VERSION);
    EXPECT_EQ(context->package.identifier, "com.norvalesk.desktop");
    EXPECT_EQ(context->package.description, "Norvalesk desktop shell");
    EXPECT_EQ(context->package.authors, "Norvalesk");
    EXPECT_EQ(context->asset_scope, "$APPDATA/meetings/audio/**");
    // Comparing addresses, here and for the pixels below, shows that nothing was copied, so the
    // table and the pixel buffer must outlive the context.
    EXPECT_EQ(context->assets, &files.table());
    EXPECT_EQ(context->icon.width, 2);
    EXPECT_EQ(context->icon.rgba.data(), two_pixels.data());
    EXPECT_EQ(context->permissions.size(), 99u);

    ASSERT_EQ(context->updater.endpoints.size(), 1u);
    const auto& endpoint = context->updater.endpoints.front();
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    EXPECT_TRUE(endpoint.ends_with("/norvalesk/latest/latest.json")) << endpoint;
    // A build may carry no updater key; when there is one, it must pass the same check as below.
    if (!context->updater.pubkey.empty()) {
        EXPECT_TRUE(check_minisign_public_key(context->updater.pubkey));
    }
}

// The byte count must equal width × height × 4: 2 × 3 needs 24 and 4 × 4 needs 64, but 16 are
// given. For -2 × -2 the product is 16 again, so negative sides have to be refused by their sign.
TEST(ApplicationContextTest, RefusesAnIconWhosePixelsDoNotMatchItsSize) {
    auto files = testing::make_table({{"/index.html", ""}});
    const std::vector<WindowIcon> icons{
        {.width = 2, .height = 3, .rgba = two_pixels},
        {.width = 4, .height = 4, .rgba = two_pixels},
        {.width = -2, .height = -2, .rgba = two_pixels},
        {.width = 32, .height = 32, .rgba = {}},
    };
    for (const auto& icon : icons)
        EXPECT_FALSE(inner(files.table(), icon)) << icon.width << " x " << icon.height;
    EXPECT_TRUE(inner(files.table(), WindowIcon{}));
}

// minisign's public key file: a comment line, then Base64 of "Ed", the key id and the key.
std::string key_file(std::string_view comment, std::string_view algorithm, std::size_t key_size) {
    std::string key(algorithm);
    // Fills the 8-byte id and the key with varied bytes; the product is cut to one byte.
    for (std::size_t i = 0; i < 8 + key_size; ++i) key.push_back(static_cast<char>(i * 37));
    return std::string(comment) + "\n" + support::base64_encode(support::bytes_of(key)) + "\n";
}

// The configured key is the whole key file encoded once more, so its second line ends up in Base64
// twice.
std::string encoded(std::string_view text) { return support::base64_encode(support::bytes_of(text)); }

TEST(UpdaterKeyTest, AcceptsOnlyAMinisignPublicKey) {
    const auto good = key_file("untrusted comment: minisign public key 0123456789ABCDEF", "Ed", 32);
    EXPECT_TRUE(check_minisign_public_key(encoded(good)));
    EXPECT_EQ(encoded(good).size(), 152u);

    auto no_final_newline = good.substr(0, good.size() - 1);
    EXPECT_TRUE(check_minisign_public_key(encoded(no_final_newline)));

    const std::vector<std::pair<std::string_view, std::string>> bad{
        {"not Base64", "%%%%"},
        {"one line", encoded("untrusted comment: minisign public key")},
        {"no comment", encoded(key_file("minisign public key", "Ed", 32))},
        {"short key", encoded(key_file("untrusted comment: x", "Ed", 31))},
        {"other algorithm", encoded(key_file("untrusted comment: x", "ED", 32))},
        {"three lines", encoded(good + "extra\n")},
        {"key line not Base64", encoded("untrusted comment: x\n#####\n")},
    };
    for (const auto& [name, text] : bad) EXPECT_FALSE(check_minisign_public_key(text)) << name;
}

} // namespace
} // namespace norvalesk::config
