/*
 * These tests feed literal hub data to the listing, address and manifest functions and compare
 * exact results, without a network or a disk. Listing entries become RemoteFile values or are
 * dropped, a pin and a path become encoded URLs, and files become the manifest text. The expected
 * strings are spelled out in full, so a change in encoding, key order or indentation shows up
 * here.
 */
#include "meetings/model_download.hpp"
#include "meetings/model_http.hpp"
#include "meetings/model_listing.hpp"

#include <gtest/gtest.h>

namespace norvalesk::meetings::models {
namespace {

// The two digests differ only in case, so a match with lower_oid proves that an upper-case digest
// was lowered.
const std::string upper_oid(64, 'A');
const std::string lower_oid(64, 'a');

TEST(ModelListing, TakesOnlyConfinedFileEntriesWithTheirSizeAndDigest) {
    struct Case {
        std::string name;
        Json entry;
        // No value means that the entry must be dropped, not that the whole listing fails.
        std::optional<RemoteFile> expected;
    };
    // A bad digest costs only the digest, while a bad path costs the entry. Sizes come from the
    // entry first and from lfs second: size -1 with lfs size 3 gives 3, and no size at all gives
    // 0. The NUL case passes the length 7 explicitly, because a plain literal would end at the NUL
    // and become the acceptable path "a".
    const std::vector<Case> cases = {
        {"lfs file", {{"type", "file"}, {"path", "encoder.onnx"}, {"size", 10}, {"lfs", {{"oid", lower_oid}, {"size", 10}}}},
         RemoteFile{"encoder.onnx", 10, lower_oid}},
        {"upper-case digest", {{"type", "file"}, {"path", "a"}, {"size", 1}, {"lfs", {{"oid", upper_oid}}}}, RemoteFile{"a", 1, lower_oid}},
        {"63-character digest", {{"type", "file"}, {"path", "a"}, {"size", 1}, {"lfs", {{"oid", std::string(63, 'a')}}}},
         RemoteFile{"a", 1, std::nullopt}},
        {"digest not hexadecimal", {{"type", "file"}, {"path", "a"}, {"size", 1}, {"lfs", {{"oid", std::string(63, 'a') + "g"}}}},
         RemoteFile{"a", 1, std::nullopt}},
        {"size only in lfs", {{"type", "file"}, {"path", "a"}, {"lfs", {{"oid", lower_oid}, {"size", 7}}}}, RemoteFile{"a", 7, lower_oid}},
        {"negative size falls back to lfs", {{"type", "file"}, {"path", "a"}, {"size", -1}, {"lfs", {{"size", 3}}}}, RemoteFile{"a", 3, std::nullopt}},
        {"no size at all", {{"type", "file"}, {"path", "a"}}, RemoteFile{"a", 0, std::nullopt}},
        {"sub-folder path", {{"type", "file"}, {"path", "onnx/vocab.txt"}, {"size", 2}}, RemoteFile{"onnx/vocab.txt", 2, std::nullopt}},
        {"directory", {{"type", "directory"}, {"path", "onnx"}, {"size", 0}}, std::nullopt},
        {"path not a string", {{"type", "file"}, {"path", 5}, {"size", 1}}, std::nullopt},
        {"empty path", {{"type", "file"}, {"path", ""}, {"size", 1}}, std::nullopt},
        {"climbs out", {{"type", "file"}, {"path", "onnx/../../x"}, {"size", 1}}, std::nullopt},
        {"absolute", {{"type", "file"}, {"path", "/etc/passwd"}, {"size", 1}}, std::nullopt},
        {"empty segment", {{"type", "file"}, {"path", "a//b"}, {"size", 1}}, std::nullopt},
        {"dot segment", {{"type", "file"}, {"path", "./a"}, {"size", 1}}, std::nullopt},
        {"trailing slash", {{"type", "file"}, {"path", "a/"}, {"size", 1}}, std::nullopt},
        {"NUL inside", {{"type", "file"}, {"path", std::string("a\0/../b", 7)}, {"size", 1}}, std::nullopt},
        {"not an object", Json::array({1}), std::nullopt},
    };
    for (const auto& c : cases) {
        // Each entry is wrapped in an array of its own, so one rejected entry cannot hide behind
        // another's result.
        const auto files = remote_files(Json::array({c.entry}));
        if (c.expected) {
            // The count is asserted first because files[0] would be out of bounds on an empty
            // result.
            ASSERT_EQ(files.size(), 1u) << c.name;
            EXPECT_EQ(files[0], *c.expected) << c.name;
        } else {
            EXPECT_TRUE(files.empty()) << c.name;
        }
    }
    // The object would be a valid entry by itself, so only the missing array around it can explain
    // the empty result.
    EXPECT_TRUE(remote_files(Json{{"type", "file"}, {"path", "a"}}).empty()) << "a body that is not an array";
}

TEST(ModelListing, KeepsTheListingOrder) {
    // The paths are in reverse alphabetical order with a directory between them: sorting would put
    // "a" first, and a directory that was kept would make the count 3.
    const auto files = remote_files(Json::parse(R"([{"type":"file","path":"z","size":1},{"type":"directory","path":"d"},
                                                    {"type":"file","path":"a","size":2}])"));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "z");
    EXPECT_EQ(files[1].path, "a");
}

TEST(ModelHubAddresses, EncodeEachSegmentAndKeepTheSlashesBetweenThem) {
    // The space in the repository must become %20, while the slash after the owner must survive as
    // a separator.
    const ModelPin pin{"owner/model name", "0123456789abcdef0123456789abcdef01234567"};
    // This origin ends in a slash and the next one does not; both must give exactly one slash
    // before the path.
    EXPECT_EQ(listing_url("https://hub.example/", pin),
              "https://hub.example/api/models/owner/model%20name/tree/0123456789abcdef0123456789abcdef01234567");
    // An unencoded "?" would start the query and cut the file name short, so it becomes %3F, and
    // "+" becomes %2B.
    EXPECT_EQ(file_url("https://hub.example", pin, "onnx/a+b?.onnx"),
              "https://hub.example/owner/model%20name/resolve/0123456789abcdef0123456789abcdef01234567/onnx/a%2Bb%3F.onnx");
}

TEST(ModelHubAddresses, ClearTextOnlyToLoopback) {
    // Plain http passes for the whole 127.x.x.x range, localhost and [::1]. The last case starts
    // with a loopback address but names another host, so a prefix comparison would wrongly accept
    // it. A loopback host does not help a scheme such as ftp.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://hub.example/x", true},        {"http://127.0.0.1:8080/x", true}, {"http://127.9.9.9/x", true},
        {"http://localhost:1/x", true},         {"http://[::1]:1/x", true},        {"http://hub.example/x", false},
        {"http://192.0.2.1/x", false},          {"ftp://127.0.0.1/x", false},      {"not an address", false},
        {"http://127.0.0.1.hub.example/x", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(check_hub_address(url).has_value(), allowed) << url;
}

TEST(ModelManifest, IsPrettyPrintedWithItsKeysInOrder) {
    const ModelPin pin{"owner/model", "0123456789abcdef0123456789abcdef01234567"};
    auto text = manifest_text(pin, {{"a.onnx", 10, lower_oid}, {"vocab.txt", 4, std::nullopt}}, "2026-12-16T01:02:03Z");
    ASSERT_TRUE(text.has_value());
    // A file without a digest keeps its sha256 key with null, and the text ends at the closing
    // brace without a newline.
    EXPECT_EQ(*text, "{\n"
                     "  \"repo\": \"owner/model\",\n"
                     "  \"revision\": \"0123456789abcdef0123456789abcdef01234567\",\n"
                     "  \"files\": [\n"
                     "    {\n"
                     "      \"path\": \"a.onnx\",\n"
                     "      \"size\": 10,\n"
                     "      \"sha256\": \"" + lower_oid + "\"\n"
                     "    },\n"
                     "    {\n"
                     "      \"path\": \"vocab.txt\",\n"
                     "      \"size\": 4,\n"
                     "      \"sha256\": null\n"
                     "    }\n"
                     "  ],\n"
                     "  \"provisioned_at\": \"2026-12-16T01:02:03Z\"\n"
                     "}");
}

} // namespace
} // namespace norvalesk::meetings::models
