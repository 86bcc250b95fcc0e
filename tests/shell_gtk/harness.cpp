/*
 * Runs the real GTK shell inside a test process with pages packed in memory. A scenario builds the
 * asset table and context, opens the first page from the start-up hook, and posts the test body to
 * the main loop. The body therefore occupies that loop, and whatever it waits for arrives only
 * while it pumps the loop itself through the helpers here. Script evaluation and page waiting are
 * built on the same pumping, so they belong on the main thread.
 */
#include "harness.hpp"

#include "config/script_hash.hpp"
#include "support/text.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace norvalesk::testing {

TestAssets::TestAssets(const std::vector<PageSource>& sources) {
    for (const auto& source : sources) {
        std::vector<std::uint8_t> blob(BrotliEncoderMaxCompressedSize(source.text.size()) + 16);
        std::size_t size = blob.size();
        // `size` goes in as the buffer's capacity and comes back as the number of bytes written,
        // to which the blob is then cut.
        if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, source.text.size(),
                                   reinterpret_cast<const std::uint8_t*>(source.text.data()), &size, blob.data()))
            throw std::runtime_error("brotli failed on " + source.key);
        blob.resize(size);
        m_keys.push_back(source.key);
        m_blobs.push_back(std::move(blob));
        // Adding to the end of a deque leaves its existing elements in place, so anything an
        // earlier entry refers to stays valid as more sources are packed.
        m_assets.push_back({m_keys.back(), m_blobs.back(), source.text.size()});
        // The hash covers the script's plain text, not its compressed form, and is kept for script
        // keys only.
        if (config::is_script_key(source.key)) m_hashes.push_back(config::script_hash_source(source.text));
    }
    std::ranges::sort(m_hashes);
    // The views point into the sorted strings, so they can be taken only after the sort, and
    // m_hashes must not change afterwards.
    m_hash_views.assign(m_hashes.begin(), m_hashes.end());
    m_table = config::AssetTable(m_assets, m_hash_views);
}

// The login page sets one flag from an inline script and another from its module, so a test can
// tell which of them ran. Its field starts as "abc", the value the edit shortcut test counts on.
std::vector<PageSource> standard_pages() {
    return {
        {"/login.html", R"(<!doctype html><html><head><meta charset="utf-8"><title>Login</title>
<script type="module" src="/assets/login.js"></script></head>
<body><input id="field" value="abc"><script>window.inlineRan = true;</script></body></html>)"},
        {"/assets/login.js", "window.moduleRan = true;\n"},
        {"/index.html", R"(<!doctype html><html><head><title>Index</title></head><body>index</body></html>)"},
        {"/gate.html", R"(<!doctype html><html><head><title>Gate</title></head><body>gate</body></html>)"},
    };
}

config::AppContext test_context(const config::AssetTable& assets) {
    auto permissions = config::PermissionTable::resolve(config::permission_catalogue(), config::permission_sets());
    if (!permissions) throw std::runtime_error(permissions.error());
    config::AppContext context;
    context.package = {"Norvalesk", "0.2.33", "com.norvalesk.desktop", "Norvalesk desktop shell", "Norvalesk"};
    context.asset_scope = "$APPDATA/meetings/audio/**";
    context.permissions = std::move(*permissions);
    // Only the address is stored, so the table must outlive the context and every run that uses
    // it.
    context.assets = &assets;
    return context;
}

Status Scenario::run() {
    TestAssets assets(pages);
    // Stays null until the start-up hook has run; the watchdog reads it to find the application to
    // end.
    shell::Application* running = nullptr;
    builder.set_start_up_hook([this, &running](shell::Application& app) -> Status {
        running = &app;
        if (!first_page.empty()) {
            shell::WindowOptions main;
            main.label = "main";
            main.page = first_page;
            main.title = "Norvalesk";
            NV_TRY(app.create_window(main));
        }
        // The body is posted, not called here, so the hook can return and the loop can start
        // before the test code runs.
        app.post([this, &app] {
            if (body) body(dynamic_cast<shell::gtk::GtkApplication&>(app));
            if (end == End::AfterBody) app.exit(0);
        });
        return {};
    });
    struct Watch {
        Scenario* scenario;
        shell::Application** app;
    } watch{this, &running};
    // GLib takes a plain function pointer, so the callback captures nothing and gets its state
    // through `watch`, which lives on this stack frame.
    guint source = g_timeout_add_seconds(
        static_cast<guint>(watchdog.count()),
        +[](gpointer data) -> gboolean {
            auto& watch = *static_cast<Watch*>(data);
            watch.scenario->timed_out = true;
            if (*watch.app) (*watch.app)->exit(0);
            return G_SOURCE_REMOVE;
        },
        &watch);
    auto status = builder.run(test_context(assets.table()), options);
    // A watchdog that fired has already removed itself, and removing it twice is a GLib error. One
    // that did not fire must go before `watch` does.
    if (!timed_out) g_source_remove(source);
    return status;
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The iteration does not block, so a condition changed by another thread is noticed too.
        // The 1 ms sleep happens only when nothing was dispatched and keeps an idle wait from
        // spinning.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    return true;
}

void pump_for(std::chrono::milliseconds duration) {
    pump_until([] { return false; }, duration);
}

Result<Json> evaluate(shell::gtk::GtkShellWindow& window, const std::string& body) {
    struct Outcome {
        bool done = false;
        Result<Json> value = Json(nullptr);
    } outcome;
    if (!window.web_view()) return failure("the window is closed");
    webkit_web_view_call_async_javascript_function(
        window.web_view()->view(), body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            auto& outcome = *static_cast<Outcome*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (!value) {
                outcome.value = failure(error ? error->message : "no result");
                if (error) g_error_free(error);
            } else {
                char* json = jsc_value_to_json(value, 0);
                // A result without a JSON form, such as undefined from a body with no return,
                // becomes JSON null.
                outcome.value = json ? Json::parse(json, nullptr, false) : Json(nullptr);
                g_free(json);
                g_object_unref(value);
            }
            outcome.done = true;
        },
        &outcome);
    // The callback writes into this stack frame, so the function waits on after the first limit of
    // 10 s. An answer that arrives in the extra time is still reported as a failure.
    if (!pump_until([&] { return outcome.done; })) {
        // The callback still owns `outcome`: keep the loop going until WebKit lets go of it.
        pump_until([&] { return outcome.done; }, 60s);
        return failure("the page did not answer in time");
    }
    return outcome.value;
}

bool wait_for_page(shell::gtk::GtkShellWindow& window, std::string_view uri_suffix) {
    // A new web process on a loaded machine can take well over ten seconds to its first page.
    constexpr auto limit = 40s;
    return pump_until([&] {
        // The address and loading state are checked first, so the script runs only in the page
        // asked for. An evaluation error counts as not ready yet and leads to another try.
        if (!window.web_view() || !window.url().ends_with(uri_suffix)) return false;
        if (webkit_web_view_is_loading(window.web_view()->view())) return false;
        auto ready = evaluate(window, "return document.readyState === 'complete' && !!window.__NORVALESK__;");
        return ready && *ready == Json(true);
    }, limit);
}

} // namespace norvalesk::testing
