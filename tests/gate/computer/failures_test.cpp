/*
 * Pins down three small helpers: a closed set of failure codes, a filler for `{}` placeholders,
 * and a number formatter. Each test is a table of inputs and exact expected results, with no
 * shared state.
 */
#include "gate/computer/failures.hpp"

#include <gtest/gtest.h>

namespace norvalesk::gate::computer {
namespace {

TEST(Failures, TheVocabularyHasTwentyThreeCodes) {
    const std::vector<std::string> codes{
        "invalid_arguments", "invalid_scope", "unknown_tool", "unknown_ref", "no_visual_frame", "forbidden_target",
        "outside_scope", "target_gone", "credential_field", "not_granted", "session_paused", "session_taken_over",
        "fullscreen_not_granted", "frame_too_large", "vision_budget", "capture_unavailable", "setup_timeout",
        "not_supported", "desktop_error", "unknown_application", "open_failed", "no_grant", "browser_unavailable"};
    EXPECT_EQ(codes.size(), 23u);
    for (const auto& code : codes) EXPECT_TRUE(is_known_code(code)) << code;
    // Near misses must fail: an empty text, a capital letter, and `timeout`, which is only the
    // tail of `setup_timeout`.
    for (const char* other : {"", "Invalid_arguments", "unknown", "timeout"}) EXPECT_FALSE(is_known_code(other));
}

TEST(Failures, PlaceholdersFillInOrder) {
    EXPECT_EQ(fill("A janela {} e {}.", {"1", "2"}), "A janela 1 e 2.");
    // Too many values: the surplus is dropped. Too few, as below: the unfilled `{}` stays in the
    // text.
    EXPECT_EQ(fill("{} só", {"x", "surplus"}), "x só");
    EXPECT_EQ(fill("{} e {}", {"x"}), "x e {}");
}

TEST(Failures, PlainNumbers) {
    const std::vector<std::pair<double, std::string>> cases{
        {120.0, "120"}, {1600.5, "1600.5"}, {-0.125, "-0.125"}, {0.1, "0.1"}, {-0.0, "0"},
        {1e21, "1000000000000000000000"}, {1e-7, "0.0000001"}, {100.49999999999999, "100.49999999999999"}};
    // No exponent at either extreme, and negative zero loses its sign.
    for (const auto& [value, text] : cases) EXPECT_EQ(plain_number(value), text);
}

} // namespace
} // namespace norvalesk::gate::computer
