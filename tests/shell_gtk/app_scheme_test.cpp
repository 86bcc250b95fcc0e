/*
 * Runs the GTK application over a small set of packed pages and asks for them from inside the
 * login page with fetch, so answers are judged as a page sees them. The checks cover path lookup
 * and content types, the security policy attached to each page, and local storage that survives
 * from one run to the next. Each scenario gets its body first and then runs; the body's assertions
 * execute inside run().
 */
#include "config/csp.hpp"
#include "harness.hpp"

#include <gtest/gtest.h>

namespace norvalesk::testing {
namespace {

// Adds a stylesheet, an .mjs module, a folder index and a JSON file to the standard pages, for the
// path and type cases below.
std::vector<PageSource> pages_with_files() {
    auto pages = standard_pages();
    pages.push_back({"/assets/style.css", "body { color: red; }"});
    pages.push_back({"/assets/worker.mjs", "export default 1;"});
    pages.push_back({"/docs/index.html", "<title>Docs</title>docs index"});
    pages.push_back({"/data.json", R"({"a":1})"});
    return pages;
}

TEST(AppScheme, ServesThePackedFilesWithTheirTypes) {
    struct Case {
        const char* path;
        const char* content_type;
        const char* body_part;
    };
    // Lookup tries more than the literal path: "/gate" finds gate.html, and "/docs" and "/docs/"
    // both find docs/index.html. An unknown path gets the index page with status 200, not 404. In
    // the last row the query must not take part in the lookup; fetch never sends the fragment.
    const Case cases[] = {
        {"/assets/login.js", "text/javascript", "moduleRan"},
        {"/assets/worker.mjs", "text/javascript", "export default"},
        {"/assets/style.css", "text/css", "color: red"},
        {"/data.json", "application/json", R"({"a":1})"},
        {"/gate", "text/html", "gate"},
        {"/docs/", "text/html", "docs index"},
        {"/docs", "text/html", "docs index"},
        {"/no/such/file", "text/html", "index"},
        {"/", "text/html", "index"},
        {"/gate.html?from=menu#top", "text/html", "gate"},
    };
    Scenario scenario;
    scenario.pages = pages_with_files();
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/login.html"));
        for (const auto& c : cases) {
            // The text is run as an async function body, so it can await the fetch and return an
            // object that arrives here as JSON.
            auto answer = evaluate(*main, std::string("const r = await fetch('") + c.path + "');" +
                                              "return { status: r.status, type: r.headers.get('content-type'), "
                                              "body: await r.text() };");
            ASSERT_TRUE(answer) << c.path << ": " << answer.error();
            EXPECT_EQ((*answer)["status"], 200) << c.path;
            EXPECT_EQ((*answer)["type"], c.content_type) << c.path;
            EXPECT_NE((*answer)["body"].get<std::string>().find(c.body_part), std::string::npos) << c.path;
        }
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

TEST(AppScheme, PagesCarryTheirOwnPolicyAndItIsEnforced) {
    Scenario scenario;
    // A separate asset table built from the same pages, from which the expected policies are
    // computed before the application starts.
    TestAssets copy(scenario.pages);
    auto strict = config::content_security_policy(copy.table(), "/login.html");
    auto workspace = config::content_security_policy(copy.table(), "/index.html");
    ASSERT_NE(strict.find("script-src 'self' 'sha256-"), std::string::npos) << strict;
    // If the two policies were equal, the fallback check below could not tell which page's policy
    // was sent.
    ASSERT_NE(strict, workspace);
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/login.html"));
        auto answer = evaluate(*main, R"(
          const policy = async (path) => (await fetch(path)).headers.get('content-security-policy');
          return {
            login: await policy('/login.html'),
            gate: await policy('/gate'),
            index: await policy('/index.html'),
            fallback: await policy('/no/such/page'),
            script: await policy('/assets/login.js'),
            moduleRan: window.moduleRan === true,
            inlineRan: window.inlineRan === true,
          };)");
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ((*answer)["login"], strict);
        // "/gate" must carry the policy of the file it resolves to, gate.html.
        EXPECT_EQ((*answer)["gate"], config::content_security_policy(copy.table(), "/gate.html"));
        // The workspace page is also what unknown paths get, so they get its policy too.
        EXPECT_EQ((*answer)["index"], workspace);
        EXPECT_EQ((*answer)["fallback"], workspace);
        // Headers.get gives null for a header that is absent: scripts carry no policy of their
        // own.
        EXPECT_EQ((*answer)["script"], nullptr);
        // The packed module is allowed by 'self'; the inline script has no hash in the policy.
        EXPECT_EQ((*answer)["moduleRan"], true);
        EXPECT_EQ((*answer)["inlineRan"], false);
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

TEST(AppScheme, SiteDataOutlivesTheRun) {
    // Two complete runs of the application: the first stores a value, the second reads it back
    // through a new instance.
    for (const char* step : {"store", "read"}) {
        Scenario scenario;
        Json seen;
        scenario.body = [&](shell::gtk::GtkApplication& app) {
            auto main = app.gtk_window("main");
            ASSERT_TRUE(wait_for_page(*main, "/login.html"));
            if (std::string_view(step) == "store") {
                ASSERT_TRUE(evaluate(*main, "localStorage.setItem('session', 'ana'); return true;"));
                // WebKit writes local storage from its network process, shortly after the change.
                pump_for(1500ms);
            } else {
                // A failed evaluation leaves null here, which then fails the comparison with "ana"
                // after the run.
                seen = evaluate(*main, "return localStorage.getItem('session');").value_or(Json());
            }
        };
        auto status = scenario.run();
        ASSERT_TRUE(status) << status.error();
        if (std::string_view(step) == "read") EXPECT_EQ(seen, "ana");
    }
}

} // namespace
} // namespace norvalesk::testing
