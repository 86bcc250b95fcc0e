#include "shell/gtk/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace norvalesk::shell::gtk {
namespace {

TEST(OwnOrigin, OnlyTheAppSchemeOnLocalhostCounts) {
    struct Case {
        const char* uri;
        bool own;
    };
    const Case cases[] = {
        {"norvalesk://localhost/login.html", true},
        {"norvalesk://localhost/", true},
        {"norvalesk://localhost", true},
        {"norvalesk://localhost?x=1", true},
        {"norvalesk://localhost#top", true},
        {"norvalesk://localhost.example.com/login.html", false},
        {"norvalesk://localhost:8080/login.html", false},
        {"norvalesk://user@localhost/login.html", false},
        {"norvalesk://other/login.html", false},
        {"https://localhost/login.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_own_origin(c.uri), c.own) << c.uri;
}

TEST(NavigationPolicy, ViewsStayHomeAndOnlyAskedForHttpsLeaves) {
    using enum NavigationVerdict;
    constexpr auto same = NavigationKind::SameView;
    constexpr auto popup = NavigationKind::NewWindow;
    constexpr auto user = NavigationTrigger::User;
    constexpr auto script = NavigationTrigger::Script;
    struct Case {
        const char* uri;
        NavigationKind kind;
        NavigationTrigger trigger;
        NavigationVerdict verdict;
    };
    const Case cases[] = {
        {"norvalesk://localhost/index.html", same, script, Allow},
        {"norvalesk://localhost/index.html", same, user, Allow},
        // A second view is never made, not even for the app's own pages.
        {"norvalesk://localhost/gate.html", popup, user, Refuse},
        {"https://example.com/help", same, user, OpenInSystemBrowser},
        {"https://example.com/help", popup, user, OpenInSystemBrowser},
        // Scripts and iframes cannot send the person to the browser on their own.
        {"https://example.com/help", same, script, Refuse},
        {"https://example.com/help", popup, script, Refuse},
        {"http://example.com/", same, user, Refuse},
        {"https:///no-host", same, user, Refuse},
        {"HTTPS://example.com/", same, user, Refuse},
        {"file:///etc/passwd", same, user, Refuse},
        {"about:blank", same, script, Refuse},
        {"data:text/html,hi", same, user, Refuse},
        {"javascript:alert(1)", same, user, Refuse},
        {"norvalesk://localhost.evil.example/", same, user, Refuse},
        {"mailto:someone@example.com", same, user, Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decide_navigation(c.uri, c.kind, c.trigger), c.verdict)
            << c.uri << " kind " << int(c.kind) << " trigger " << int(c.trigger);
}

} // namespace
} // namespace norvalesk::shell::gtk
