/*
 * Checks the content security policy generated for a page. The policy text is split back into
 * directives, so the tests compare whole source lists instead of searching for fragments. One test
 * fixes the directives that the pages share, one the frame and image sources that depend on the
 * page, and one scans the sources for keywords and schemes that must not appear.
 */
#include "config/csp.hpp"
#include "config/test_asset_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace norvalesk::config {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Directive name → its sources, refusing a directive given twice (browsers ignore the second).
std::map<std::string, std::vector<std::string>> parse(const std::string& policy) {
    std::map<std::string, std::vector<std::string>> directives;
    std::istringstream in(policy);
    // Splits on semicolons first, then on white space, so the blank after a semicolon does not end
    // up in the directive's name.
    for (std::string directive; std::getline(in, directive, ';');) {
        std::istringstream words(directive);
        std::string name;
        words >> name;
        EXPECT_FALSE(directives.contains(name)) << name << " given twice";
        // Creates the entry even when no source follows, so a directive without sources still
        // counts towards the map's size.
        auto& sources = directives[name];
        for (std::string source; words >> source;) sources.push_back(source);
    }
    return directives;
}

TEST(ContentSecurityPolicyTest, AllowsTheOwnOriginAndEveryPackedScriptHash) {
    std::vector<std::string> hashes{"'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='",
                                    "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"};
    // The hashes are handed to the table directly; they need not belong to the files listed.
    auto files = testing::make_table({{"/index.html", ""}, {"/login.html", ""}}, hashes);
    std::vector<std::string> scripts{"'self'"};
    // The hashes must follow 'self' in the table's order, because ElementsAreArray compares
    // position by position.
    scripts.insert(scripts.end(), hashes.begin(), hashes.end());

    // Three of these pages are not in the table: the policy depends on the page's name, not on the
    // file being packed.
    for (const char* page : {"/index.html", "/login.html", "/gate.html", "/overlay.html", "/onboarding.html"}) {
        auto directives = parse(content_security_policy(files.table(), page));
        EXPECT_THAT(directives["script-src"], ElementsAreArray(scripts)) << page;
        EXPECT_THAT(directives["default-src"], ElementsAre("'self'")) << page;
        EXPECT_THAT(directives["style-src"], ElementsAre("'self'", "'unsafe-inline'")) << page;
        EXPECT_THAT(directives["media-src"], ElementsAre("'self'", "http://127.0.0.1:*", "blob:")) << page;
        EXPECT_THAT(directives["font-src"], ElementsAre("'self'", "data:")) << page;
        EXPECT_THAT(directives["connect-src"], ElementsAre("'self'", "http:", "https:", "ws:", "wss:")) << page;
        EXPECT_THAT(directives["worker-src"], ElementsAre("'self'", "blob:")) << page;
        EXPECT_THAT(directives["object-src"], ElementsAre("'none'")) << page;
        EXPECT_THAT(directives["base-uri"], ElementsAre("'self'")) << page;
        EXPECT_THAT(directives["form-action"], ElementsAre("'self'")) << page;
        // Ten directives are compared above; the other two are frame-src and img-src, which vary
        // by page and have their own test below. An extra directive would fail here.
        EXPECT_EQ(directives.size(), 12u) << page;
    }
}

TEST(ContentSecurityPolicyTest, OnlyTheWorkspacePageFramesAndShowsStorageAddresses) {
    struct Case {
        const char* page;
        std::vector<std::string> frames;
        std::vector<std::string> images;
    };
    // Shared by the seven strict cases, so a change to the common image sources is made in one
    // place.
    const std::vector<std::string> strict_images{"'self'", "data:", "blob:", "https:", "http://127.0.0.1:*"};
    const Case cases[] = {
        {"/index.html",
         {"https:", "http://127.0.0.1:*", "http://localhost:*"},
         {"'self'", "data:", "blob:", "https:", "http://127.0.0.1:*", "http://localhost:*"}},
        {"/login.html", {"'none'"}, strict_images},
        {"/gate.html", {"'none'"}, strict_images},
        {"/overlay.html", {"'none'"}, strict_images},
        {"/onboarding.html", {"'none'"}, strict_images},
        {"/docs/index.html", {"'none'"}, strict_images},
        {"/index.htm", {"'none'"}, strict_images},
        {"", {"'none'"}, strict_images},
    };
    auto files = testing::make_table({{"/index.html", ""}});
    for (const auto& c : cases) {
        auto directives = parse(content_security_policy(files.table(), c.page));
        EXPECT_THAT(directives["frame-src"], ElementsAreArray(c.frames)) << c.page;
        EXPECT_THAT(directives["img-src"], ElementsAreArray(c.images)) << c.page;
    }
}

TEST(ContentSecurityPolicyTest, NeverAllowsInlineOrEvaluatedScriptsOrClearTextOffLoopback) {
    // No hashes are passed to this table, so script-src must shrink to 'self' alone.
    auto files = testing::make_table({{"/index.html", ""}});
    for (const char* page : {"/index.html", "/login.html"}) {
        auto policy = content_security_policy(files.table(), page);
        auto directives = parse(policy);
        EXPECT_THAT(directives["script-src"], ElementsAre("'self'")) << page;
        // Searches the raw text, so the keyword would be found in whichever directive it appeared.
        EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos) << page;
        for (const auto& [name, sources] : directives) {
            for (const auto& source : sources) {
                // Styles are exempt because the policy does allow them inline, as the first test
                // expects.
                if (name != "style-src") {
                    EXPECT_NE(source, "'unsafe-inline'") << page << " " << name;
                }
                // Wildcards, and clear text beyond loopback, only where the service address is the user's.
                if (name != "connect-src") {
                    EXPECT_NE(source, "*") << page << " " << name;
                    EXPECT_NE(source, "http:") << page << " " << name;
                    EXPECT_NE(source, "ws:") << page << " " << name;
                }
            }
        }
    }
}

} // namespace
} // namespace norvalesk::config
