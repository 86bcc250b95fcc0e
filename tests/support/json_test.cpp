/*
 * Tests JSON parsing with a limit on nesting depth. The outcomes are kept apart: text within the
 * bound parses normally, valid text that nests too deep keeps its shallow part and sets too_deep,
 * and malformed text gives a discarded value with the parser's message. Only the first counts as
 * ok().
 */
#include "support/json.hpp"

#include "fakes/nested_json.hpp"

#include <gtest/gtest.h>

namespace norvalesk {
namespace {

using testing::nested_arrays;
using testing::nested_objects;

TEST(BoundedJson, AcceptsNestingUpToTheBoundAndRefusesOneLevelMore) {
    struct Case {
        const char* name;
        std::string text;
        int bound;
        bool too_deep;
    };
    // Depth counts open containers: {"a":[{"b":[]}]} opens an object, an array, an object and an
    // array, so it just fits a bound of 4, and one more array inside makes 5.
    const std::vector<Case> cases{
        {"arrays at the bound", nested_arrays(max_json_depth), max_json_depth, false},
        {"arrays one past", nested_arrays(max_json_depth + 1), max_json_depth, true},
        {"objects at the bound", nested_objects(max_json_depth), max_json_depth, false},
        {"objects one past", nested_objects(max_json_depth + 1), max_json_depth, true},
        {"mixed, small bound", R"({"a":[{"b":[]}]})", 4, false},
        {"mixed, one past a small bound", R"({"a":[{"b":[[]]}]})", 4, true},
        {"a scalar", "3", 1, false},
        {"brackets inside strings do not count", R"(["[[[[{{{{"])", 1, false},
        {"escaped quotes do not end a string", R"(["\"[[[[", "]]"])", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_bounded(c.text, c.bound);
        // Exceeding the bound is reported through too_deep alone, so the error text stays empty.
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.too_deep, c.too_deep);
        EXPECT_EQ(parsed.ok(), !c.too_deep);
        if (!c.too_deep) EXPECT_EQ(parsed.value, Json::parse(c.text));
    }
}

TEST(BoundedJson, KeepsTheShallowMembersOfAMessageThatNestsTooDeep) {
    for (const auto& deep : {nested_arrays(200'000), nested_objects(200'000)}) {
        auto parsed = parse_bounded(R"({"id":"r1","list":[1,)" + deep + R"(,2],"tool":"x","args":)" + deep + "}");
        ASSERT_EQ(parsed.error, "");
        EXPECT_TRUE(parsed.too_deep);
        EXPECT_FALSE(parsed.ok());
        // Every container that would start past the bound is gone; what sits above it stays.
        ASSERT_TRUE(parsed.value.is_object());
        EXPECT_EQ(parsed.value["id"], "r1");
        EXPECT_EQ(parsed.value["tool"], "x");
        // The ends are checked by front and back, so the test does not depend on whether the
        // dropped container leaves an element between them.
        EXPECT_EQ(parsed.value["list"].front(), 1);
        EXPECT_EQ(parsed.value["list"].back(), 2);
        // What was kept is bounded, so dumping it is safe (and must not crash).
        EXPECT_LT(parsed.value.dump().size(), 16u * max_json_depth);
    }
}

TEST(BoundedJson, TextThatIsNotJsonCarriesTheParsersMessage) {
    // The last text is a complete object followed by a stray brace, so trailing input is refused
    // too.
    for (const auto* text : {"", "{x}", "[1,", R"({"a":1}})"}) {
        SCOPED_TRACE(text);
        auto parsed = parse_bounded(text);
        EXPECT_TRUE(parsed.value.is_discarded());
        EXPECT_FALSE(parsed.ok());
        EXPECT_TRUE(parsed.error.starts_with("[json.exception.parse_error.101]")) << parsed.error;
    }
    // Deep and cut short: the text is not JSON, which is what its reader says.
    auto cut = parse_bounded(nested_arrays(100'000).substr(0, 150'000));
    // A syntax error takes precedence: too_deep stays false even though the nesting went past the
    // bound before the text ended.
    EXPECT_TRUE(cut.value.is_discarded());
    EXPECT_FALSE(cut.too_deep);
    EXPECT_NE(cut.error, "");
}

} // namespace
} // namespace norvalesk
