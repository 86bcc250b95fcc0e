/*
 * Pins down how the relay's three required string fields are read from JSON text and written back,
 * and that a refusal carries one shared prefix followed by its reason.
 */
#include "google_login/relay_config.hpp"

#include <gtest/gtest.h>

namespace norvalesk::google_login {
namespace {

TEST(RelayConfig, ReadsTheThreeFieldsAndRefusesFaultyText) {
    // The keys come out of order and with an unknown one; the text written back has a fixed order
    // and drops `extra`, so it can be compared as a whole string.
    auto config = parse_relay_config(R"({"projectId":"p","apiKey":"k","authDomain":"d","extra":1})");
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->api_key, "k");
    EXPECT_EQ(config->auth_domain, "d");
    EXPECT_EQ(config->project_id, "p");
    EXPECT_EQ(relay_config_json(*config), R"({"apiKey":"k","authDomain":"d","projectId":"p"})");

    // Empty values are read; the relay refuses them with its own text.
    EXPECT_TRUE(parse_relay_config(R"({"apiKey":"","authDomain":"","projectId":""})"));

    const std::vector<std::pair<std::string, std::string>> refused{
        {R"({"authDomain":"d","projectId":"p"})", "invalid relay config: missing field `apiKey`"},
        {R"({"apiKey":"k","authDomain":"d","projectId":7})", "invalid relay config: invalid type for `projectId`: expected a string"},
        {R"({"apiKey":"k","apiKey":"k","authDomain":"d","projectId":"p"})", "invalid relay config: duplicate field `apiKey`"},
        {R"(["k","d","p"])", "invalid relay config: expected a JSON object"},
    };
    for (const auto& [text, error] : refused) {
        SCOPED_TRACE(text);
        auto result = parse_relay_config(text);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), error);
    }
    auto syntax = parse_relay_config("{\n\"apiKey\": }");
    ASSERT_FALSE(syntax);
    EXPECT_TRUE(syntax.error().starts_with("invalid relay config: ")) << syntax.error();
    // On the second line `"apiKey"` fills columns 1 to 8, the colon 9 and the space 10, so the
    // stray brace sits in column 11.
    EXPECT_NE(syntax.error().find("line 2, column 11"), std::string::npos) << syntax.error();
}

} // namespace
} // namespace norvalesk::google_login
