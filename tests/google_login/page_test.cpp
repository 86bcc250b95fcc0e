/*
 * Checks the HTML page that the relay serves and the escaping of the JSON placed in its script.
 * js_literal rewrites JSON text so that it can stand inside a script element, and render_page uses
 * that form for the configuration and the state.
 */
#include "google_login/page.hpp"

#include <gtest/gtest.h>

namespace norvalesk::google_login {
namespace {

TEST(RelayPage, JsLiteralEscapesWhatCouldEndTheScript) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"a":"b"})", R"({"a":"b"})"},
        {R"("</script><script>alert(1)</script>")", R"("\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e")"},
        {"\"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\"", R"("a\u2028b\u2029c")"},
        {"\"\xE2\x80\xA7 and \xC3\xA9\"", "\"\xE2\x80\xA7 and \xC3\xA9\""},
        {R"("\\u003c")", R"("\\u003c")"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(js_literal(input), expected);
}

TEST(RelayPage, FillsBothSlotsWithEscapedJson) {
    RelayConfig config{.api_key = "key</script>", .auth_domain = "demo.firebaseapp.com", .project_id = "demo"};
    auto page = render_page(config, "{{CONFIG}}\"<b>");
    EXPECT_NE(page.find(R"(const CONFIG = {"apiKey":"key\u003c/script\u003e","authDomain":"demo.firebaseapp.com","projectId":"demo"};)"),
              std::string::npos);
    // The state is a JSON string; a slot marker inside it is not substituted again.
    EXPECT_NE(page.find(R"(const STATE = "{{CONFIG}}\"\u003cb\u003e";)"), std::string::npos);
    EXPECT_EQ(page.find("key</script>"), std::string::npos);
    // Only this marker can be checked for absence, since the state legitimately leaves the text of
    // the other one in the page.
    EXPECT_EQ(page.find("{{STATE}}"), std::string::npos);
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    EXPECT_NE(page.find("<title>Norvalesk — entrada com Google</title>"), std::string::npos);
    EXPECT_NE(page.find(R"(<p id="msg">Abrindo o Google…</p>)"), std::string::npos);
    EXPECT_NE(page.find(R"(<html lang="pt-BR">)"), std::string::npos);
}

} // namespace
} // namespace norvalesk::google_login
