/*
 * Tests the packed asset table, the content types and the script hashes. Small tables are built in
 * memory with Brotli streams, then read back by exact key, by decompression, or by serving a
 * request path that is first resolved to a key. Damage is applied to a single record after the
 * table is built, which shows that the failure stays with that record. The type and hash helpers
 * are plain functions of a key or of bytes and are checked from lists of cases.
 */
#include "config/assets.hpp"
#include "config/script_hash.hpp"
#include "config/test_asset_table.hpp"

#include <gtest/gtest.h>

namespace norvalesk::config {
namespace {

using testing::TestAssetTable;

// Holds one file per lookup rule: pages at the root, an index page in a folder, a key containing a
// space, and an empty file. The lookup cases below depend on these exact keys.
TestAssetTable sample_table() {
    return testing::make_table({
        {"/index.html", "<!doctype html><div id=\"root\"></div>"},
        {"/gate.html", "<!doctype html>gate"},
        {"/login.html", "<!doctype html>login"},
        {"/docs/index.html", "<!doctype html>docs"},
        {"/assets/x.js", "export const x = 1;"},
        {"/assets/a b.css", "body{}"},
        {"/empty.txt", ""},
    });
}

// A request path as a page would send it, and the table key it must resolve to.
struct ServeCase {
    std::string_view request;
    std::string_view key;
};

// GoogleTest prints the parameter through this operator, so a failing case shows its request and
// key.
std::ostream& operator<<(std::ostream& out, const ServeCase& c) {
    return out << "\"" << c.request << "\" -> " << c.key;
}

class ServeTest : public ::testing::TestWithParam<ServeCase> {};

TEST_P(ServeTest, FollowsTheLookupOrder) {
    auto files = sample_table();
    auto served = files.table().serve(GetParam().request);
    ASSERT_TRUE(served) << served.error();
    EXPECT_EQ(served->key, GetParam().key);
    // Dereferencing the lookup is sound because the expected keys all exist in the sample table; a
    // new case must name a key that does too.
    auto expected = files.table().decompress(*files.table().find(GetParam().key));
    ASSERT_TRUE(expected);
    EXPECT_EQ(served->bytes, *expected);
    EXPECT_EQ(served->content_type, content_type_for(GetParam().key));
}

// An exact key wins; otherwise "/gate" finds "/gate.html" and "/docs" finds "/docs/index.html",
// with or without a final slash. What matches nothing falls back to "/index.html", even a missing
// script. The query and fragment are dropped and escapes decoded before the lookup, so
// "/assets/x%2Ejs" becomes "/assets/x.js". A malformed escape such as "%zz" or a lone "%" ends at
// the fallback page, not at the script.
INSTANTIATE_TEST_SUITE_P(Paths, ServeTest,
                         ::testing::Values(ServeCase{"/assets/x.js", "/assets/x.js"},
                                           ServeCase{"/gate", "/gate.html"},
                                           ServeCase{"/gate/", "/gate.html"},
                                           ServeCase{"/gate.html", "/gate.html"},
                                           ServeCase{"gate", "/gate.html"},
                                           ServeCase{"/docs", "/docs/index.html"},
                                           ServeCase{"/docs/", "/docs/index.html"},
                                           ServeCase{"", "/index.html"},
                                           ServeCase{"/", "/index.html"},
                                           ServeCase{"//", "/index.html"},
                                           ServeCase{"/unknown", "/index.html"},
                                           ServeCase{"/assets/missing.js", "/index.html"},
                                           ServeCase{"/assets/x%2Ejs", "/assets/x.js"},
                                           ServeCase{"/assets/a%20b.css", "/assets/a b.css"},
                                           ServeCase{"/gate.html?next=%2F", "/gate.html"},
                                           ServeCase{"/login#top", "/login.html"},
                                           ServeCase{"/assets/x.js%zz", "/index.html"},
                                           ServeCase{"/assets/x.js%", "/index.html"},
                                           ServeCase{"/empty.txt", "/empty.txt"}));

// Unlike serve, find does no normalising: a missing extension, a missing leading slash or
// different case gives a null pointer.
TEST(AssetTableTest, FindsOnlyExactKeys) {
    auto files = sample_table();
    ASSERT_NE(files.table().find("/gate.html"), nullptr);
    EXPECT_EQ(files.table().find("/gate.html")->key, "/gate.html");
    EXPECT_EQ(files.table().find("/gate"), nullptr);
    EXPECT_EQ(files.table().find("gate.html"), nullptr);
    EXPECT_EQ(files.table().find("/GATE.HTML"), nullptr);
}

TEST(AssetTableTest, DecompressesEveryRecordToItsFile) {
    auto files = sample_table();
    auto text = files.table().decompress(*files.table().find("/assets/x.js"));
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "export const x = 1;");
    // An empty file must come back as a successful empty string, distinct from an error.
    auto empty = files.table().decompress(*files.table().find("/empty.txt"));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, "");
}

// Decompression must consume the stream exactly and produce exactly the recorded size. The cases
// break one of these conditions at a time, starting from a stream that is otherwise good.
TEST(AssetTableTest, RefusesDamagedRecords) {
    const std::string content = "export const answer = 42; // long enough to make a real stream";
    auto good = testing::brotli(content);
    auto truncated = std::vector<std::uint8_t>(good.begin(), good.end() - 3);
    auto trailing = good;
    // The stream itself is complete here; the extra byte after its end is what must be refused.
    trailing.push_back(0x00);
    std::vector<std::uint8_t> garbage{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x13, 0x37};

    struct Case {
        std::string_view name;
        std::vector<std::uint8_t> stream;
        std::size_t size;
    };
    const std::vector<Case> cases{
        {"garbage", garbage, content.size()},
        {"truncated", truncated, content.size()},
        {"trailing bytes", trailing, content.size()},
        {"recorded size too small", good, content.size() - 1},
        {"recorded size too large", good, content.size() + 1},
        {"empty stream", {}, content.size()},
    };
    for (const auto& c : cases) {
        // A new table per case keeps the damage of one case from reaching the next.
        auto files = testing::make_table({{"/index.html", "<html></html>"}, {"/app.js", content}});
        files.set_stream("/app.js", c.stream);
        files.set_size("/app.js", c.size);
        auto result = files.table().decompress(*files.table().find("/app.js"));
        EXPECT_FALSE(result) << c.name;
        if (!result) {
            // The error has to name the key, so a broken record can be found from the message.
            EXPECT_NE(result.error().find("/app.js"), std::string::npos) << c.name << ": " << result.error();
        }
        // The key exists, so serving must report the damage instead of falling back to the index
        // page. The index itself still serves, since its record was not touched.
        EXPECT_FALSE(files.table().serve("/app.js")) << c.name;
        EXPECT_TRUE(files.table().serve("/index.html")) << c.name;
    }
}

// The fallback depends on "/index.html" being packed. Without it "/gate" still resolves to its own
// page, but an unknown or empty path has nowhere to go and fails.
TEST(AssetTableTest, ServingFailsWithoutAWorkspacePage) {
    auto files = testing::make_table({{"/gate.html", "gate"}});
    EXPECT_TRUE(files.table().serve("/gate"));
    EXPECT_FALSE(files.table().serve("/unknown"));
    EXPECT_FALSE(files.table().serve(""));
}

// The last extension decides, ignoring case: "/assets/index.js.map" is JSON, not JavaScript. A dot
// in a folder name does not count, so "/folder.js/file" has no extension and gets the generic
// binary type, as unknown extensions do.
TEST(ContentTypeTest, FollowsTheExtension) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {"/index.html", "text/html"},
        {"/assets/index-Csur2slC.js", "text/javascript"},
        {"/assets/pdf.worker.min-CIqJB0yW.mjs", "text/javascript"},
        {"/assets/index-D-eEOhJx.css", "text/css"},
        {"/assets/inter-latin-wght-normal-Dx4kXJAl.woff2", "font/woff2"},
        {"/assets/a.woff", "font/woff"},
        {"/norvalesk-mark.png", "image/png"},
        {"/NORVALESK-MARK.PNG", "image/png"},
        {"/logo.svg", "image/svg+xml"},
        {"/data.json", "application/json"},
        {"/assets/index.js.map", "application/json"},
        {"/model.wasm", "application/wasm"},
        {"/favicon.ico", "image/x-icon"},
        {"/photo.jpeg", "image/jpeg"},
        {"/README", "application/octet-stream"},
        {"/archive.tar.zst", "application/octet-stream"},
        {"/folder.js/file", "application/octet-stream"},
    };
    for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

TEST(ScriptHashTest, IsTheBase64Sha256OfTheBytes) {
    // Digests computed with: printf '...' | openssl dgst -sha256 -binary | base64
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {"", "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"},
        {"abc", "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"},
        {"console.log(\"Norvalesk\");\n", "'sha256-z74LAhCbn1mX5xQnnrUwGEe8V1+Nd/IUKfutKNdmidU='"},
    };
    for (const auto& [bytes, hash] : cases) {
        auto source = script_hash_source(bytes);
        EXPECT_EQ(source, hash);
        // A SHA-256 digest is 32 bytes, which is 44 characters in Base64; the "sha256-" prefix
        // adds 7 and the two quotes 2, giving 53.
        EXPECT_EQ(source.size(), 53u);
    }
}

// Matches the final extension in full: ".js.map", ".json" and ".cjs" contain or resemble "js" but
// are not counted as scripts.
TEST(ScriptHashTest, CoversJsAndMjsOnly) {
    const std::vector<std::pair<std::string_view, bool>> cases{
        {"/assets/index-Csur2slC.js", true}, {"/assets/pdf.worker.min-CIqJB0yW.mjs", true},
        {"/assets/index.js.map", false},     {"/index.html", false},
        {"/assets/x.json", false},           {"/assets/x.cjs", false},
    };
    for (const auto& [key, script] : cases) EXPECT_EQ(is_script_key(key), script) << key;
}

} // namespace
} // namespace norvalesk::config
