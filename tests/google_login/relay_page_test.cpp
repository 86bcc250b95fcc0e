/*
 * Runs the relay's sign-in page in a real browser and checks both ends: the text the user sees and
 * the outcome the relay hands to its caller. A test starts a relay, gives its port and a scenario
 * name to a node driver, reads the driver's JSON report, then waits on the relay's outcome
 * channel. Where node, Chromium or playwright-core is missing, the tests skip instead of failing.
 */
#include "google_login/relay.hpp"

#include "relay_client.hpp"
#include "support/json.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace norvalesk::google_login {
namespace {

using namespace std::chrono_literals;

const std::string done_text = "Tudo certo. Pode voltar ao Norvalesk.";
const std::string refused_text = "Não foi possível completar a entrada. Volte ao Norvalesk e tente de novo.";
const std::string failed_text =
    "A entrada com Google não completou neste navegador. Volte ao Norvalesk e use e-mail e senha — nada foi bloqueado.";

bool browser_available() {
    auto playwright = std::filesystem::path(NORVALESK_SOURCE_DIR) / "web" / "node_modules" /
                      "playwright-core";
    // The shell is asked last, so a machine without the two paths never spawns one; `command -v`
    // exits with 0 only when it finds node.
    return std::filesystem::exists("/usr/bin/chromium") && std::filesystem::exists(playwright)
           && std::system("command -v node >/dev/null 2>&1") == 0;
}

// Runs the page in the browser against the relay; the driver's JSON line, or null when it failed.
Json run_page(std::uint16_t port, const std::string& scenario) {
    auto driver = std::filesystem::path(NORVALESK_SOURCE_DIR) / "tests" / "google_login" / "relay_page_driver.mjs";
    auto command = "node " + driver.string() + " " + std::to_string(port) + " " + scenario;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return nullptr;
    std::string output;
    std::array<char, 4096> buffer{};
    while (auto n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    // The output is drained to its end before this call, since a driver blocked on a full pipe
    // would never exit. The result is a wait status, not an exit code, hence the macros below.
    int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return nullptr;
    // With exceptions off, malformed output gives a discarded value rather than null, so callers
    // test for both before they index the result.
    return Json::parse(output, nullptr, false);
}

// The key holds a closing script tag on purpose: written raw into an inline script, it would end
// that script early and break the page.
constexpr const char* config_text = R"({"apiKey":"AIzaTest</script>","authDomain":"demo.firebaseapp.com","projectId":"demo"})";
constexpr const char* state = "0123456789abcdef0123456789abcdef";

TEST(RelayPageInBrowser, SignsInThroughTheRedirectAndPostsTheGoogleCredential) {
    if (!browser_available()) GTEST_SKIP() << "needs node, Debian's chromium and web/node_modules/playwright-core";
    auto relay = start(config_text, state);
    ASSERT_TRUE(relay) << relay.error();
    auto result = run_page(relay->port, "success");
    ASSERT_FALSE(result.is_null() || result.is_discarded()) << "the page driver failed";
    EXPECT_EQ(result["msg"], done_text);
    EXPECT_EQ(result["title"], "Norvalesk — entrada com Google");
    EXPECT_EQ(result["parameters"], Json({{"prompt", "select_account"}}));
    // The escaped closing tag reaches the SDK as the text it was.
    EXPECT_EQ(result["config"], Json::parse(config_text));
    // The driver has already exited here, so the 5 s only bound the wait for the relay to hand
    // over what the page posted.
    auto outcome = relay->outcome.receive_for(5s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, RelayOutcome::Kind::Token);
    EXPECT_EQ(outcome->text, "google-credential-id-token");
}

TEST(RelayPageInBrowser, ReportsFailuresToTheRelay) {
    if (!browser_available()) GTEST_SKIP() << "needs node, Debian's chromium and web/node_modules/playwright-core";
    struct Case {
        const char* scenario;
        const char* error_start;
    };
    // Each case needs a relay of its own, because an accepted post ends the relay, error reports
    // included. Only the start of the error is compared, as the rest of a TypeError's text is the
    // browser's wording.
    for (const auto& c : {Case{"google-error", "auth/network-request-failed"}, Case{"no-sdk", "TypeError"}}) {
        SCOPED_TRACE(c.scenario);
        auto relay = start(config_text, state);
        ASSERT_TRUE(relay) << relay.error();
        auto result = run_page(relay->port, c.scenario);
        ASSERT_FALSE(result.is_null() || result.is_discarded()) << "the page driver failed";
        EXPECT_EQ(result["msg"], failed_text);
        auto outcome = relay->outcome.receive_for(5s);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, RelayOutcome::Kind::Error);
        EXPECT_TRUE(outcome->text.starts_with(c.error_start)) << outcome->text;
    }
}

TEST(RelayPageInBrowser, ShowsTheRefusalWhenTheRelayRefusesTheToken) {
    if (!browser_available()) GTEST_SKIP() << "needs node, Debian's chromium and web/node_modules/playwright-core";
    auto relay = start(config_text, state);
    ASSERT_TRUE(relay) << relay.error();
    auto result = run_page(relay->port, "refused");
    ASSERT_FALSE(result.is_null() || result.is_discarded()) << "the page driver failed";
    EXPECT_EQ(result["msg"], refused_text);
    // A refused post yields no outcome and leaves the relay running, so the test then ends it with
    // a post that has the right state and no token.
    EXPECT_FALSE(relay->outcome.receive_for(100ms));
    (void)testing::round_trip(relay->port, testing::relay_post(relay->port, R"({"state":"0123456789abcdef0123456789abcdef"})"));
}

} // namespace
} // namespace norvalesk::google_login
