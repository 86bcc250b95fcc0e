/*
 * Runs google_login_start against a fake application and a callback that stands for the system
 * browser. On success the callback gets a localhost URL, the test posts a result to that port as
 * the page would, and the result must reach the application as one google-login event. The other
 * tests cover a browser that fails to open and input refused before the browser step.
 */
#include "google_login/google_login_start.hpp"

#include "fakes/fake_application.hpp"
#include "relay_client.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace norvalesk::google_login {
namespace {

using namespace std::chrono_literals;

constexpr const char* config_text = R"({"apiKey":"AIzaTest","authDomain":"demo.firebaseapp.com","projectId":"demo"})";

// The HTTP answer may arrive before the event is recorded, so this polls for up to about 2
// seconds. On a timeout it returns what is there and leaves the caller's size check to fail.
std::vector<std::pair<std::string, OrderedJson>> wait_for_events(testing::FakeApplication& app, std::size_t count) {
    for (int i = 0; i < 200; ++i) {
        if (app.events.size() >= count) break;
        std::this_thread::sleep_for(10ms);
    }
    return app.events;
}

// The tail completes a JSON object whose state matches the one given at the start. The posted
// id_token is emitted as idToken, an error keeps its key, and the state is left out of the
// payload.
TEST(GoogleLoginStart, OpensLocalhostAndEmitsThePostedResult) {
    struct Case {
        const char* body_tail;
        Json payload;
    };
    const std::vector<Case> cases{
        {R"("id_token":"google.jwt"})", Json{{"idToken", "google.jwt"}}},
        {R"("error":"auth/network-request-failed"})", Json{{"error", "auth/network-request-failed"}}},
    };
    for (const auto& c : cases) {
        testing::FakeApplication app;
        std::vector<std::string> opened;
        auto port = google_login_start(app, config_text, "abc", [&](const std::string& url) -> Status {
            opened.push_back(url);
            return {};
        });
        ASSERT_TRUE(port) << port.error();
        ASSERT_EQ(opened, std::vector<std::string>{"http://localhost:" + std::to_string(*port) + "/"});
        EXPECT_EQ(testing::round_trip(*port, testing::relay_post(*port, std::string(R"({"state":"abc",)") + c.body_tail)),
                  testing::answer_204);
        auto events = wait_for_events(app, 1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].first, "google-login");
        EXPECT_EQ(Json(events[0].second), c.payload);
    }
}

TEST(GoogleLoginStart, ReportsABrowserThatCannotOpenAndEmitsNothing) {
    testing::FakeApplication app;
    std::uint16_t port = 0;
    auto result = google_login_start(app, config_text, "abc", [&](const std::string& url) -> Status {
        // The failed result carries no port, so it is taken from the URL: the last colon stands
        // before the number, and stoi stops at the closing slash.
        port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
        return failure("xdg-open: not found");
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "could not open the system browser: xdg-open: not found");
    // The relay still takes its post, but nobody is waiting for it.
    EXPECT_EQ(testing::round_trip(port, testing::relay_post(port, R"({"state":"abc","id_token":"t"})")), testing::answer_204);
    // Gives a wrongly emitted event time to show up before the list is checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(app.events.empty());
}

TEST(GoogleLoginStart, PassesValidationErrorsOnWithoutOpeningTheBrowser) {
    testing::FakeApplication app;
    bool opened = false;
    auto result = google_login_start(app, config_text, "", [&](const std::string&) -> Status {
        opened = true;
        return {};
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "relay state is empty");
    EXPECT_FALSE(opened);
}

} // namespace
} // namespace norvalesk::google_login
