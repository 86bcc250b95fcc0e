/*
 * Checks the text side of the model without loading any graph. parse_token_id reads the ids that
 * parse_vocabulary uses to place token texts in a list. detokenize then looks emitted ids up in
 * such a list and joins their texts, and collapse_white_space turns the result into the final
 * transcript.
 */
#include "meetings/parakeet/detokenize.hpp"
#include "meetings/parakeet/unicode_space.hpp"
#include "meetings/parakeet/vocabulary.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace norvalesk::meetings::parakeet {
namespace {

// Ids are unsigned 64-bit decimals. 18446744073709551615 is the largest that fits, and one more
// gives no value instead of wrapping round. Leading zeros do not change the base: "0017" is 17.
TEST(TokenIdTest, DecimalDigitsAfterAnOptionalPlus) {
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"17", 17},
        {"+17", 17},
        {"0", 0},
        {"0017", 17},
        {"18446744073709551615", 18446744073709551615ULL},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-1", std::nullopt},
        {"++1", std::nullopt},
        {"1a", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_token_id(text), expected) << '"' << text << '"';
}

// A line is trimmed at its end and split at single spaces into text and id, and lines without a
// usable id are skipped. The list reaches the highest id, with empty text in the gaps: ids 17 and
// 18 give 19 entries. In "a  1" the piece after the first space is empty, so that line adds
// nothing.
TEST(VocabularyTest, ParsesEntriesIntoAListByIdWithTheBlank) {
    struct Case {
        std::string name;
        std::string text;
        std::size_t size;
        std::uint64_t blank;
        std::map<std::size_t, std::string> entries;
    };
    const std::vector<Case> cases = {
        {"word boundary becomes a space", "\u2581de 17\n<blk> 18\n", 19, 18, {{17, " de"}, {0, ""}, {18, "<blk>"}}},
        {"blank last with the highest id", "a 0\nb 1\n<blk> 1024\n", 1025, 1024, {{0, "a"}, {1, "b"}, {500, ""}}},
        {"carriage returns and trailing space are dropped", "a 0\r\nb 1 \t\r\n<blk> 2\r\n", 3, 2,
         {{0, "a"}, {1, "b"}}},
        {"line without a space is skipped", "semespaco\na 1\n<blk> 2", 3, 2, {{1, "a"}}},
        {"second piece not a number is skipped", "a x\na 1z\nb 1\n<blk> 0", 2, 0, {{1, "b"}}},
        {"overflowing id is not a number", "a 18446744073709551616\n<blk> 0\n", 1, 0, {{0, "<blk>"}}},
        {"pieces after the second are ignored", "a 3 extra pieces\n<blk> 0\n", 4, 0, {{3, "a"}}},
        {"empty token text", " 2\n<blk> 0\n", 3, 0, {{2, ""}}},
        {"a plus before the id", "a +4\n<blk> +5\n", 6, 5, {{4, "a"}}},
        {"a later line overwrites the same id", "a 1\nb 1\n<blk> 0\n", 2, 0, {{1, "b"}}},
        {"the last blank counts", "<blk> 1\n<blk> 3\n", 4, 3, {{1, "<blk>"}, {3, "<blk>"}}},
        {"two spaces make an empty id piece", "a  1\n<blk> 0\n", 1, 0, {{0, "<blk>"}}},
        {"unicode trailing space", "a 1\u00a0\u3000\n<blk> 0\n", 2, 0, {{1, "a"}}},
        {"ids up to the bound", "a 262143\n<blk> 0\n", 262144, 0, {{262143, "a"}}},
    };
    for (const auto& c : cases) {
        auto vocabulary = parse_vocabulary(c.text);
        ASSERT_TRUE(vocabulary) << c.name << ": " << vocabulary.error();
        EXPECT_EQ(vocabulary->texts.size(), c.size) << c.name;
        EXPECT_EQ(vocabulary->blank_id, c.blank) << c.name;
        for (const auto& [id, text] : c.entries) {
            // Stops the test before an id past the end is used as an index.
            ASSERT_LT(id, vocabulary->texts.size()) << c.name;
            EXPECT_EQ(vocabulary->texts[id], text) << c.name << " id " << id;
        }
    }
}

// An id that fits 64 bits but exceeds 262143 is an error, so 18446744073709551615 is refused here,
// while the overflowing 18446744073709551616 above is no number and its line is merely skipped.
// "<blk>" without an id is skipped too, which leaves the file without a blank.
TEST(VocabularyTest, RefusesFilesWithoutTheBlankOrWithAbsurdIds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a 0\nb 1\n", "vocab.txt sem o token <blk> — não é o vocabulário esperado"},
        {"", "vocab.txt sem o token <blk> — não é o vocabulário esperado"},
        {"<blk>\n", "vocab.txt sem o token <blk> — não é o vocabulário esperado"},
        {"<blk> 0\na 262144\n", "vocab.txt com id de token fora do limite: 262144 (o máximo é 262143)"},
        {"<blk> 18446744073709551615\n",
         "vocab.txt com id de token fora do limite: 18446744073709551615 (o máximo é 262143)"},
    };
    for (const auto& [text, error] : cases) {
        auto vocabulary = parse_vocabulary(text);
        ASSERT_FALSE(vocabulary) << text;
        EXPECT_EQ(vocabulary.error(), error) << text;
    }
}

TEST(DetokenizeTest, ConcatenatesTextsAndCollapsesWhiteSpace) {
    // Nine texts make 0 to 8 the valid ids, so 9 in the cases below is the first one past the end.
    const std::vector<std::string> vocabulary = {" de", "ci", "são ", "\tpra", "zo\n", "<blk>", "", " a\u00a0", "b"};
    struct Case {
        std::string name;
        std::vector<std::int32_t> tokens;
        std::string joined;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"pieces join into a word", {0, 1, 2}, " decisão ", "decisão"},
        {"tabs and line feeds become one space", {3, 4, 0}, "\tprazo\n de", "prazo de"},
        {"ids outside the vocabulary add nothing", {-1, 0, 99, 1, 9}, " deci", "deci"},
        {"unicode spaces split words", {7, 8}, " a\u00a0b", "a b"},
        {"nothing emitted", {}, "", ""},
        {"only spaces", {6, 0}, " de", "de"},
    };
    for (const auto& c : cases) {
        // Joining keeps white space exactly as the pieces carry it, and only the second step
        // cleans it. Tokens 3, 4 and 0 join to a tab, "prazo", a line feed and " de", then
        // collapse to "prazo de".
        const auto joined = detokenize(vocabulary, c.tokens);
        EXPECT_EQ(joined, c.joined) << c.name;
        EXPECT_EQ(collapse_white_space(joined), c.text) << c.name;
    }
}

// Trimming touches only the end of the text, while collapsing also drops leading space and turns
// each inner run into one plain space. Bytes that are not valid UTF-8, such as 0xFF, are kept as
// they are.
TEST(UnicodeSpaceTest, TrimsAndCollapsesUnicodeWhiteSpace) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        // text, trimmed at the end, collapsed
        {"  a  b  ", "  a  b", "a b"},
        {"a\u2003\u2028b\u0085", "a\u2003\u2028b", "a b"},
        {"\u2581a ", "\u2581a", "\u2581a"}, // U+2581 is not white space
        {"\u3000", "", ""},
        {"", "", ""},
        {"a\xff ", "a\xff", "a\xff"},
    };
    for (const auto& [text, trimmed, collapsed] : cases) {
        EXPECT_EQ(trim_end_white_space(text), trimmed) << text;
        EXPECT_EQ(collapse_white_space(text), collapsed) << text;
    }
}

} // namespace
} // namespace norvalesk::meetings::parakeet
