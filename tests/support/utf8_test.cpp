#include "support/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
} // namespace norvalesk::support
