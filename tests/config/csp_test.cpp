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
    for (std::string directive; std::getline(in, directive, ';');) {
        std::istringstream words(directive);
        std::string name;
        words >> name;
        EXPECT_FALSE(directives.contains(name)) << name << " given twice";
        auto& sources = directives[name];
        for (std::string source; words >> source;) sources.push_back(source);
    }
    return directives;
}

TEST(ContentSecurityPolicyTest, AllowsTheOwnOriginAndEveryPackedScriptHash) {
    std::vector<std::string> hashes{"'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='",
                                    "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"};
    auto files = testing::make_table({{"/index.html", ""}}, hashes);
    auto directives = parse(content_security_policy(files.table()));

    std::vector<std::string> scripts{"'self'"};
    scripts.insert(scripts.end(), hashes.begin(), hashes.end());
    EXPECT_THAT(directives["script-src"], ElementsAreArray(scripts));
    EXPECT_THAT(directives["default-src"], ElementsAre("'self'"));
    EXPECT_THAT(directives["style-src"], ElementsAre("'self'", "'unsafe-inline'"));
    EXPECT_THAT(directives["img-src"], ElementsAre("'self'", "data:", "blob:", "https:", "http://127.0.0.1:*"));
    EXPECT_THAT(directives["media-src"], ElementsAre("'self'", "http://127.0.0.1:*", "blob:"));
    EXPECT_THAT(directives["font-src"], ElementsAre("'self'", "data:"));
    EXPECT_THAT(directives["connect-src"], ElementsAre("'self'", "http:", "https:", "ws:", "wss:"));
    EXPECT_THAT(directives["worker-src"], ElementsAre("'self'", "blob:"));
    EXPECT_THAT(directives["frame-src"], ElementsAre("'none'"));
    EXPECT_THAT(directives["object-src"], ElementsAre("'none'"));
    EXPECT_THAT(directives["base-uri"], ElementsAre("'self'"));
    EXPECT_THAT(directives["form-action"], ElementsAre("'self'"));
    EXPECT_EQ(directives.size(), 12u);
}

TEST(ContentSecurityPolicyTest, NeverAllowsInlineOrEvaluatedScripts) {
    auto files = testing::make_table({{"/index.html", ""}});
    auto policy = content_security_policy(files.table());
    auto directives = parse(policy);
    EXPECT_THAT(directives["script-src"], ElementsAre("'self'"));
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
    for (const auto& [name, sources] : directives)
        if (name != "style-src") {
            for (const auto& source : sources) EXPECT_NE(source, "'unsafe-inline'") << name;
        }
}

} // namespace
} // namespace norvalesk::config
