#pragma once

#include "config/context.hpp"
#include "shell/builder.hpp"
#include "shell/gtk/gtk_application.hpp"
#include "support/json.hpp"

#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace norvalesk::shell {

inline void PrintTo(const Size& size, std::ostream* out) { *out << size.width << " x " << size.height; }

} // namespace norvalesk::shell

namespace norvalesk::testing {

using namespace std::chrono_literals;

struct PageSource {
    std::string key;
    std::string text;
};

// An asset table packed at run time from a few small pages, as the build would pack them.
class TestAssets {
public:
    explicit TestAssets(const std::vector<PageSource>& sources);
    TestAssets(const TestAssets&) = delete;
    TestAssets& operator=(const TestAssets&) = delete;
    [[nodiscard]] const config::AssetTable& table() const { return m_table; }

private:
    std::deque<std::string> m_keys;
    std::deque<std::vector<std::uint8_t>> m_blobs;
    std::deque<std::string> m_hashes;
    std::vector<config::PackedAsset> m_assets;
    std::vector<std::string_view> m_hash_views;
    config::AssetTable m_table{{}, {}};
};

// Pages most tests use: "/login.html" runs its module script, "/index.html", "/gate.html".
std::vector<PageSource> standard_pages();

// The real permission sets over the given assets.
config::AppContext test_context(const config::AssetTable& assets);

// Runs the shell once: the start-up hook opens `main` on `first_page` (unless empty), then
// `body` runs on the main loop and the application exits when it returns (unless the body is
// to end the run itself). A watchdog ends a run that hangs and marks it timed out.
struct Scenario {
    enum class End { AfterBody, ByItself };

    std::vector<PageSource> pages = standard_pages();
    std::string first_page = "login.html";
    shell::Builder builder;
    shell::LaunchOptions options;
    std::function<void(shell::gtk::GtkApplication&)> body;
    End end = End::AfterBody;
    std::chrono::seconds watchdog = 100s; // under the test's own limit of 120 s
    bool timed_out = false;

    [[nodiscard]] Status run();
};

// Iterates the main loop until `done` answers true or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);
void pump_for(std::chrono::milliseconds duration);

// Waits until the window's page at `uri_suffix` has loaded and has the bridge.
bool wait_for_page(shell::gtk::GtkShellWindow& window, std::string_view uri_suffix);

// Runs an async function body in the page (`return await …` works) and answers its JSON
// result, or the page's error as an error text.
Result<Json> evaluate(shell::gtk::GtkShellWindow& window, const std::string& body);

} // namespace norvalesk::testing
