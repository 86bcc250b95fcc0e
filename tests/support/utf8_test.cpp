#include "support/utf8.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace norvalesk::support {
namespace {

TEST(Utf8, SequenceLengths) {
    struct Case {
        std::string bytes;
        std::size_t length;
    };
    for (const auto& c : std::vector<Case>{
             {"a", 1},
             {"\xC3\xA7", 2},           // ç
             {"\xE2\x82\xAC", 3},       // €
             {"\xF0\x9F\x98\x80", 4},   // emoji
             {"\xC3\xA7tail", 2},       // only the first sequence counts
             {"", 0},
             {"\xC0\xAF", 0},           // overlong "/"
             {"\xE0\x80\xAF", 0},       // overlong, three bytes
             {"\xED\xA0\x80", 0},       // surrogate
             {"\xF4\x90\x80\x80", 0},   // past U+10FFFF
             {"\xE2\x82", 0},           // cut short
             {"\x80", 0},               // a lone continuation byte
             {"\xC3\x28", 0}}) {        // a bad continuation
        EXPECT_EQ(utf8_sequence_length(c.bytes), c.length) << ::testing::PrintToString(c.bytes);
    }
}

// One rule for every reader: each maximal ill-formed part becomes one U+FFFD, and only it.
TEST(Utf8, LossyRepairTable) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string text;
        std::u32string code_points;
    };
    for (const auto& c : std::vector<Case>{
             {"plain", "plain", U"plain"},
             {"caf\xC3\xA9", "caf\xC3\xA9", U"café"},
             {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", U"\U0001F600"},
             {"a\xFF" "b", "a" + r + "b", U"a\uFFFDb"},
             {"\x80\x80", r + r, U"\uFFFD\uFFFD"},                         // lone continuations: one each
             {"\xE2\x82", r, U"\uFFFD"},                                   // truncated at the end: one
             {"a\xFF" "b\xE2\x86", "a" + r + "b" + r, U"a\uFFFDb\uFFFD"},
             {"\xF0\x9F\x98" "x", r + "x", U"\uFFFDx"},                     // truncated mid-text: one, then the rest
             {"\xE2\x82\xE2\x82\xAC", r + "\xE2\x82\xAC", U"\uFFFD€"},   // a new lead ends the broken part
             {"\xC0\xAF", r + r, U"\uFFFD\uFFFD"},                         // overlong "/": never decoded as "/"
             {"\xE0\x80\xAF", r + r + r, U"\uFFFD\uFFFD\uFFFD"},          // overlong, three bytes
             {"\xED\xA0\x80", r + r + r, U"\uFFFD\uFFFD\uFFFD"},          // surrogate
             {"\xED\x9F\xBF", "\xED\x9F\xBF", U"\uD7FF"},                 // just below the surrogates
             {"\xF4\x90\x80\x80", r + r + r + r, U"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
         }) {
        const auto shown = ::testing::PrintToString(c.bytes);
        EXPECT_EQ(to_utf8_lossy(c.bytes), c.text) << shown;
        EXPECT_EQ(decode_utf8(c.bytes), c.code_points) << shown;
        EXPECT_EQ(is_utf8(c.bytes), c.bytes == c.text) << shown;
        EXPECT_EQ(path_text(std::filesystem::path("/tmp/" + c.bytes + ".wav")), "/tmp/" + c.text + ".wav") << shown;
        std::string encoded;
        for (char32_t code : c.code_points) append_utf8(encoded, code);
        EXPECT_EQ(encoded, c.text) << shown;
    }
}

} // namespace
} // namespace norvalesk::support
