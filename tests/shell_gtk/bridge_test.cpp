/*
 * Exercises the bridge between pages and native code with live web views. Commands go from
 * window.__NORVALESK__.invoke through the dispatcher to a reply, which may be given at once, from
 * a worker thread or not at all; events travel the other way, from emit to the pages that listen.
 * Further tests load foreign documents and check that they get neither the bridge object nor the
 * commands, even when they post to the message handler directly. Page results arrive
 * asynchronously, so the tests pump the main loop until a condition holds instead of reading once.
 */
#include "harness.hpp"
#include "loopback_http.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace norvalesk::testing {
namespace {

// Answers as the page sees them: {ok, value} or {ok: false, error, type}.
const char* const call_from_page = R"(
  try {
    return { ok: true, value: await window.__NORVALESK__.invoke(%COMMAND%, %ARGS%) };
  } catch (error) {
    return { ok: false, error, type: typeof error };
  })";

// Both arguments are pasted in as JavaScript source, so a command name must bring its own quotes:
// "'echo'" with "{}" becomes invoke('echo', {}). The lengths 9 and 6 are those of the two
// placeholders.
std::string page_call(const std::string& command, const std::string& args) {
    std::string body = call_from_page;
    body.replace(body.find("%COMMAND%"), 9, command);
    body.replace(body.find("%ARGS%"), 6, args);
    return body;
}

// Returning true means the command was taken on, even if its answer comes later. Returning false
// leaves it unknown, and the page then sees "Command no_such_command not found".
shell::CommandDispatcher test_dispatcher() {
    return [](shell::Application& app, shell::Invocation& invocation) {
        if (invocation.command == "echo") {
            invocation.reply.resolve(Json{{"args", invocation.args}, {"window", invocation.window_label}});
            return true;
        }
        if (invocation.command == "fail") {
            invocation.reply.reject("não foi possível: motivo");
            return true;
        }
        if (invocation.command == "later") {
            // Answered from a worker thread, after the dispatcher has returned.
            auto reply = std::make_shared<shell::Reply>(std::move(invocation.reply));
            // The reply was moved out of the invocation so that it can outlive this call; the
            // shared pointer keeps it alive until the worker has answered.
            app.runtime().spawn([reply] {
                std::this_thread::sleep_for(20ms);
                reply->resolve(Json{{"from", "worker"}});
            });
            return true;
        }
        if (invocation.command == "dropped") {
            auto reply = std::make_shared<shell::Reply>(std::move(invocation.reply));
            // Nobody resolves this reply. It is destroyed once the dispatcher's pointer and the
            // worker's are both gone, and the page must then get an error instead of a promise
            // that never settles. The lambda is mutable because reset changes its captured
            // pointer.
            app.runtime().spawn([reply]() mutable { reply.reset(); });
            return true;
        }
        return false;
    };
}

TEST(CommandBridge, AnswersReachThePageAsJsonOrPlainText) {
    struct Case {
        const char* command;
        const char* args;
        const char* expected;
    };
    // Undefined arguments must reach the dispatcher as an empty object. Rejections must arrive as
    // plain strings, which the "type" field proves. Of the plugin commands, app|version is granted
    // to this page while process|exit and window|close are denied by name.
    const Case cases[] = {
        {"'echo'", "{a: [1, 'ç'], b: null}",
         R"({"ok":true,"value":{"args":{"a":[1,"ç"],"b":null},"window":"main"}})"},
        {"'echo'", "undefined", R"({"ok":true,"value":{"args":{},"window":"main"}})"},
        {"'fail'", "{}", R"({"ok":false,"error":"não foi possível: motivo","type":"string"})"},
        {"'later'", "{}", R"({"ok":true,"value":{"from":"worker"}})"},
        {"'dropped'", "{}", R"({"ok":false,"error":"the command ended without an answer","type":"string"})"},
        {"'no_such_command'", "{}", R"({"ok":false,"error":"Command no_such_command not found","type":"string"})"},
        {"'plugin:app|version'", "{}", R"({"ok":true,"value":"0.2.33"})"},
        {"'plugin:process|exit'", "{}",
         R"({"ok":false,"error":"Command plugin:process|exit not allowed by ACL","type":"string"})"},
        {"'plugin:window|close'", "{}",
         R"({"ok":false,"error":"Command plugin:window|close not allowed by ACL","type":"string"})"},
    };
    Scenario scenario;
    scenario.builder.set_command_dispatcher(test_dispatcher());
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/login.html"));
        for (const auto& c : cases) {
            auto answer = evaluate(*main, page_call(c.command, c.args));
            ASSERT_TRUE(answer) << c.command << ": " << answer.error();
            // Comparing parsed JSON makes key order and spacing irrelevant.
            EXPECT_EQ(*answer, Json::parse(c.expected)) << c.command;
        }
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

TEST(CommandBridge, IsFrozenAndNamesItsOwnWindow) {
    Scenario scenario;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/login.html"));
        shell::WindowOptions gate;
        gate.label = "gate-panel";
        gate.page = "gate.html";
        ASSERT_TRUE(app.create_window(gate));
        auto panel = app.gtk_window("gate-panel");
        ASSERT_TRUE(wait_for_page(*panel, "/gate.html"));

        // Writing to a frozen object may throw or be ignored, depending on strict mode, so the
        // attempts are wrapped in try and "kept" checks that nothing changed. The port and the
        // path segment after it are replaced by BASE, since the port can differ from run to run.
        const char* probe = R"(
          const bridge = window.__NORVALESK__;
          const before = bridge.invoke;
          try { bridge.invoke = null; } catch (e) {}
          try { window.__NORVALESK__ = {}; } catch (e) {}
          return {
            label: bridge.windowLabel,
            frozen: Object.isFrozen(bridge),
            kept: window.__NORVALESK__ === bridge && bridge.invoke === before,
            keys: Object.keys(bridge).sort(),
            asset: bridge.convertFileSrc('/a b/ç.wav').replace(/^http:\/\/127\.0\.0\.1:\d+\/[^/]+\//, 'BASE/'),
          };)";
        // Only the label differs between windows. The path '/a b/ç.wav' is encoded as a single
        // segment: slashes become %2F, the space %20, and ç its two UTF-8 bytes, %C3%A7.
        auto expected = [](const char* label) {
            return Json{{"label", label},
                        {"frozen", true},
                        {"kept", true},
                        {"keys", {"convertFileSrc", "invoke", "listen", "windowLabel"}},
                        {"asset", "BASE/%2Fa%20b%2F%C3%A7.wav"}};
        };
        EXPECT_EQ(evaluate(*main, probe).value_or(Json()), expected("main"));
        EXPECT_EQ(evaluate(*panel, probe).value_or(Json()), expected("gate-panel"));
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

TEST(CommandBridge, PagesOffTheAppOriginGetNoBridgeAndNoGrants) {
    Scenario scenario;
    scenario.builder.set_command_dispatcher(test_dispatcher());
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/login.html"));
        // A document of another origin, put into the view past the navigation policy, which
        // would refuse it: the bridge must not rely on that policy alone.
        g_signal_handlers_block_matched(main->web_view()->view(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                        main->web_view());
        // The HTML is given here and the address serves only as its base, so the document takes on
        // that origin without fetching anything.
        webkit_web_view_load_html(main->web_view()->view(), "<title>Elsewhere</title>", "https://example.com/");
        // Waits for the end of loading as well as the new address, so that the probe runs in the
        // finished document and not in the one being replaced.
        ASSERT_TRUE(pump_until([&] { return main->url() == "https://example.com/" &&
                                            !webkit_web_view_is_loading(main->web_view()->view()); }));
        // With no bridge object to call, the probe posts to the raw WebKit handler in the JSON
        // form it accepts. Both outcomes are turned into text, so a wrongly granted command would
        // show up as "answered ...".
        auto answer = evaluate(*main, R"(
          const post = (command) => window.webkit.messageHandlers.norvalesk
              .postMessage(JSON.stringify({ command, args: {} }))
              .then((value) => 'answered ' + value, (error) => error.message);
          return {
            bridge: typeof window.__NORVALESK__,
            own: await post('echo'),
            builtin: await post('plugin:app|version'),
          };)");
        ASSERT_TRUE(answer) << answer.error();
        // The dispatcher knows "echo", and an app page may ask for the version, so both refusals
        // come from the origin of the caller and not from the commands.
        EXPECT_EQ(*answer, (Json{{"bridge", "undefined"},
                                 {"own", "Command echo not found"},
                                 {"builtin", "Command plugin:app|version not allowed by ACL"}}));
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

TEST(CommandBridge, AFrameOfAnotherOriginIsAStrangerEvenInsideAnAppPage) {
    // A document in the workspace's preview frame (scripts allowed, as the PDF viewer needs) posting to
    // the handler directly: every frame of the view can reach it.
    LoopbackHttp storage({{"/probe.html", {"text/html", R"(<!doctype html><script>
      const post = (command) => window.webkit.messageHandlers.norvalesk
          .postMessage(JSON.stringify({ command, args: {} }))
          .then((value) => 'answered ' + value, (error) => error.message);
      (async () => parent.postMessage({
        bridge: typeof window.__NORVALESK__,
        own: await post('echo'),
        builtin: await post('plugin:app|version'),
      }, '*'))();
    </script>)"}}});
    // Declared after the HTTP server, so it is destroyed first and the server is there for the
    // whole run.
    Scenario scenario;
    scenario.first_page = "index.html";
    scenario.builder.set_command_dispatcher(test_dispatcher());
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/index.html"));
        // The message listener is added before the frame, so the frame's single report cannot be
        // missed. allow-same-origin lets the frame keep its real loopback origin instead of an
        // opaque one, and dump() quotes the address as a JavaScript string.
        ASSERT_TRUE(evaluate(*main, "window.probe = null;"
                                    "addEventListener('message', (e) => { window.probe = e.data; });"
                                    "const frame = document.createElement('iframe');"
                                    "frame.setAttribute('sandbox', 'allow-scripts allow-same-origin');"
                                    "frame.src = " + Json(storage.origin() + "/probe.html").dump() + ";"
                                    "document.body.append(frame); return true;"));
        auto probe = [&] { return evaluate(*main, "return window.probe;").value_or(Json()); };
        // The probe stays null until the frame has reported, so an object means that both of its
        // commands were answered.
        ASSERT_TRUE(pump_until([&] { return probe().is_object(); }));
        EXPECT_EQ(probe(), (Json{{"bridge", "undefined"},
                                 {"own", "Command echo not found"},
                                 {"builtin", "Command plugin:app|version not allowed by ACL"}}));
        // The page around the frame is still answered as itself.
        EXPECT_EQ(evaluate(*main, page_call("'echo'", "{}")).value_or(Json()),
                  Json::parse(R"({"ok":true,"value":{"args":{},"window":"main"}})"));
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
    ASSERT_FALSE(scenario.timed_out);
}

TEST(Events, ReachOnlyListeningPagesFromAnyThread) {
    Scenario scenario;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/login.html"));
        shell::WindowOptions gate;
        gate.label = "gate-panel";
        gate.page = "gate.html";
        ASSERT_TRUE(app.create_window(gate));
        auto panel = app.gtk_window("gate-panel");
        ASSERT_TRUE(wait_for_page(*panel, "/gate.html"));

        // The function that stops listening is stored on window because locals of one evaluation
        // are gone by the next, and it is needed further down.
        ASSERT_TRUE(evaluate(*main, R"(
          window.got = [];
          window.stopTick = await window.__NORVALESK__.listen('tick', (e) => window.got.push(e));
          await window.__NORVALESK__.listen('tock', (e) => window.got.push(e));
          return true;)"));
        ASSERT_TRUE(evaluate(*panel, R"(
          window.got = [];
          await window.__NORVALESK__.listen('tock', (e) => window.got.push(e.event + ' ' + e.payload));
          return true;)"));

        // join blocks the thread that pumps the main loop, so emit has to return without waiting
        // for delivery. The events reach the pages only in the pumping that follows.
        std::thread([&app] {
            for (int i = 0; i < 3; ++i) app.emit("tick", Json{{"n", i}, {"text", "ação"}});
            app.emit("tock", Json("t"));
        }).join();
        auto main_got = [&] { return evaluate(*main, "return window.got;").value_or(Json()); };
        // Three ticks and one tock make four; the checks below also require them in the order they
        // were emitted.
        ASSERT_TRUE(pump_until([&] { return main_got().size() == 4; })) << main_got().dump();
        auto got = main_got();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i]["event"], "tick");
            EXPECT_EQ(got[i]["payload"], (Json{{"n", i}, {"text", "ação"}}));
            EXPECT_TRUE(got[i]["id"].is_number_unsigned());
        }
        EXPECT_EQ(got[3]["event"], "tock");
        // The panel listened to tock alone, so its list must hold that one entry and no ticks.
        ASSERT_TRUE(pump_until([&] { return evaluate(*panel, "return window.got;").value_or(Json()) == Json{"tock t"}; }));

        // After unlisten only the other listener remains.
        ASSERT_TRUE(evaluate(*main, "await window.stopTick(); window.got = []; return true;"));
        // The tick goes out first, so if it were still delivered it would be expected ahead of the
        // tock.
        app.emit("tick", Json(9));
        app.emit("tock", Json(10));
        ASSERT_TRUE(pump_until([&] { return main_got().size() == 1; }));
        // The wait above ends at the first event; this extra time gives an unwanted second one the
        // chance to arrive before the count is checked.
        pump_for(100ms);
        got = main_got();
        ASSERT_EQ(got.size(), 1u) << got.dump();
        EXPECT_EQ(got[0]["event"], "tock");
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

TEST(Events, ANewPageStartsWithoutTheOldListeners) {
    Scenario scenario;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/login.html"));
        ASSERT_TRUE(evaluate(*main, "await window.__NORVALESK__.listen('tick', () => {}); return true;"));
        ASSERT_EQ(app.events().windows_listening("tick"), std::vector<std::string>{"main"});
        ASSERT_TRUE(evaluate(*main, "location.href = '/index.html'; return true;"));
        ASSERT_TRUE(wait_for_page(*main, "/index.html"));
        // Navigation within the same window must drop the registration, although the window and
        // its label stay the same.
        EXPECT_TRUE(app.events().windows_listening("tick").empty());

        ASSERT_TRUE(evaluate(*main, R"(
          window.got = [];
          await window.__NORVALESK__.listen('tick', (e) => window.got.push(e.payload));
          return true;)"));
        // Exactly one: the new page's listener, with nothing left over from the login page under
        // the same label.
        EXPECT_EQ(app.events().listeners("main", "tick").size(), 1u);
        app.emit("tick", Json("after"));
        // The payload must arrive once, as the list's sole entry; a failed evaluation counts as
        // not there yet and is tried again.
        EXPECT_TRUE(pump_until([&] { return evaluate(*main, "return window.got;").value_or(Json()) == Json{"after"}; }));
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

} // namespace
} // namespace norvalesk::testing
