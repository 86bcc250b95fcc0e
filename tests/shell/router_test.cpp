/*
 * Checks where the router sends a page's command: to a refusal, to an answer of its own, to the
 * component that owns the module, or to the program's dispatcher. The tests call the fixture's
 * `route()`, which builds a new router over a fake application with three windows and returns the
 * captured answer. State that must last from one call to the next, such as event listeners, closed
 * windows and dispatched labels, therefore lives in the fixture and not in the router. Permissions
 * are resolved from the program's own catalogue and sets, so a change to those can change the
 * results here.
 */
#include "shell/router.hpp"

#include "config/permissions.hpp"
#include "fakes/fake_application.hpp"

#include <gtest/gtest.h>

namespace norvalesk::shell {
namespace {

using testing::CapturedAnswer;
using testing::FakeApplication;
using testing::make_invocation;

config::AppContext routing_context() {
    config::AppContext context;
    context.package = {"Norvalesk", "0.2.33", "com.norvalesk.desktop", "Norvalesk desktop shell", "Norvalesk"};
    context.permissions = config::PermissionTable::resolve(config::permission_catalogue(), config::permission_sets()).value();
    return context;
}

// Takes the `process` module and knows `restart` alone. For another operation it returns false and
// leaves the reply untouched.
class RecordingComponent : public Component {
public:
    std::string_view module() const override { return "process"; }
    bool handle(Application& app, std::string_view operation, Invocation& invocation) override {
        if (operation != "restart") return false;
        auto restarted = app.restart();
        invocation.reply.resolve(Json(nullptr));
        return restarted.has_value();
    }
};

class Routing : public ::testing::Test {
protected:
    Routing() : app(routing_context()) {
        components.push_back(std::make_unique<RecordingComponent>());
        for (const char* label : {"main", "gate-panel", "gate-overlay"})
            (void)app.create_window({.label = label, .page = "x.html", .title = std::string("title of ") + label});
    }

    // Expects the answer to be there as soon as `route()` returns, so it suits operations that
    // reply at once. If none came, the expectation fails and an empty answer is returned, which
    // lets the test go on to its own checks.
    Answer route(std::string command, Json args, std::string window = "main",
                 config::CallerOrigin origin = config::CallerOrigin::OwnPage) {
        Router router(app, components, dispatcher, events);
        CapturedAnswer answer;
        router.route(make_invocation(std::move(command), std::move(args), answer, std::move(window)), origin);
        EXPECT_TRUE(answer.get().has_value());
        return answer.get().value_or(Answer{});
    }

    FakeApplication app;
    std::vector<std::unique_ptr<Component>> components;
    EventRegistry events;
    std::vector<std::string> dispatched;
    // Echoes the arguments it was given, so a test can see them as the router passed them on.
    // Returning false for another name leads to the "not found" answer.
    CommandDispatcher dispatcher = [this](Application&, Invocation& invocation) {
        if (invocation.command != "own_command") return false;
        dispatched.push_back(invocation.window_label);
        invocation.reply.resolve(invocation.args);
        return true;
    };
};

TEST_F(Routing, AppInformationComesFromThePackedIdentity) {
    // Answers are JSON text, so a string comes back with its quotes.
    EXPECT_EQ(route("plugin:app|version", {}).text, "\"0.2.33\"");
    EXPECT_EQ(route("plugin:app|name", {}, "gate-panel").text, "\"Norvalesk\"");
    EXPECT_EQ(route("plugin:app|identifier", {}).text, "\"com.norvalesk.desktop\"");
}

TEST_F(Routing, RefusedOperationsAnswerTheAclText) {
    struct Case {
        std::string operation;
        std::string window;
    };
    // The grant depends on the window as well as the operation: `main` may not close itself, while
    // a later test lets `gate-overlay` do so. A label with no window behind it is granted nothing.
    // The last case names a module that does not exist and still gets the ACL text, not "not
    // found".
    for (const auto& c : std::vector<Case>{{"plugin:window|close", "main"},
                                           {"plugin:window|close", "gate-panel"},
                                           {"plugin:process|exit", "main"},
                                           {"plugin:global-shortcut|register", "gate-panel"},
                                           {"plugin:app|version", "gate-overlay"},
                                           {"plugin:event|listen", "gate-overlay"},
                                           {"plugin:app|version", "unknown-window"},
                                           {"plugin:nothing|at_all", "main"}}) {
        auto answer = route(c.operation, {}, c.window);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, "Command " + c.operation + " not allowed by ACL") << c.window;
    }
    // The refusal must also come before the effect: a closed window with a polite refusal would be
    // wrong.
    EXPECT_FALSE(app.fake_window("main")->closed);
}

TEST_F(Routing, PagesOutsideTheAppGetNothing) {
    EXPECT_EQ(route("plugin:app|version", {}, "main", config::CallerOrigin::Other).text,
              "Command plugin:app|version not allowed by ACL");
    // The program's own commands carry no ACL text. From a foreign page they look as if they did
    // not exist, and the dispatcher is not reached.
    EXPECT_EQ(route("own_command", {}, "main", config::CallerOrigin::Other).text, "Command own_command not found");
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(Routing, WindowOperationsActOnlyOnTheCallingWindow) {
    // The overlay may close itself; a label in the arguments cannot redirect the call.
    auto answer = route("plugin:window|close", {{"label", "main"}}, "gate-overlay");
    EXPECT_TRUE(answer.ok);
    EXPECT_TRUE(app.fake_window("gate-overlay")->closed);
    EXPECT_FALSE(app.fake_window("main")->closed);

    // The label in the arguments is ignored for reading too: the title is that of the calling
    // window.
    EXPECT_EQ(route("plugin:window|title", {{"label", "gate-panel"}}, "main").text, "\"title of main\"");
    EXPECT_EQ(route("plugin:window|inner_size", {}, "main").text, R"({"height":600.0,"width":800.0})");
}

TEST_F(Routing, GrantedButUnofferedOperationsAreNotFound) {
    // These pass the permission check, which is why the text differs from the ACL refusal, but
    // nothing behind the router carries them out.
    for (std::string operation : {"plugin:image|from_path", "plugin:tray|new", "plugin:menu|append",
                                  "plugin:webview|internal_toggle_devtools", "plugin:event|emit"}) {
        auto answer = route(operation, {});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, "Command " + operation + " not found");
    }
}

TEST_F(Routing, ComponentsReceiveTheirModule) {
    // The part before the bar picks the component by its `module()`, and the part after it,
    // `restart`, is what `handle()` receives.
    EXPECT_TRUE(route("plugin:process|restart", {}).ok);
    EXPECT_EQ(app.restarts, 1);
}

TEST_F(Routing, OwnCommandsGoToTheDispatcherFromEveryWindow) {
    for (std::string window : {"main", "gate-panel", "gate-overlay"})
        EXPECT_EQ(route("own_command", {{"a", 1}}, window).text, R"({"a":1})");
    EXPECT_EQ(dispatched, (std::vector<std::string>{"main", "gate-panel", "gate-overlay"}));
    EXPECT_EQ(route("other_command", {}).text, "Command other_command not found");
    // A non-object argument reaches the dispatcher as an empty object.
    EXPECT_EQ(route("own_command", Json::array({1})).text, "{}");
}

TEST_F(Routing, ListenersAreKeptPerWindowAndEvent) {
    auto first = route("plugin:event|listen", {{"event", "meetings://state"}});
    auto second = route("plugin:event|listen", {{"event", "meetings://state"}}, "gate-panel");
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(second.ok);
    EXPECT_NE(first.text, second.text);
    // The windows come back in alphabetical order, not in order of registration: `main` listened
    // first but is listed second.
    EXPECT_EQ(events.windows_listening("meetings://state"), (std::vector<std::string>{"gate-panel", "main"}));

    // The answer to `listen` is the listener's id as a bare JSON number, so it can be read
    // straight from the text.
    auto id = std::stoull(first.text);
    // Another window cannot remove main's listener.
    EXPECT_TRUE(route("plugin:event|unlisten", {{"event", "meetings://state"}, {"eventId", id}}, "gate-panel").ok);
    // The call from the other window was answered as a success, so only the registry shows that
    // main's listener is still there.
    EXPECT_EQ(events.listeners("main", "meetings://state"), std::vector<std::uint64_t>{id});
    EXPECT_TRUE(route("plugin:event|unlisten", {{"event", "meetings://state"}, {"eventId", id}}).ok);
    EXPECT_TRUE(events.listeners("main", "meetings://state").empty());

    // An event name that is not text is refused instead of being converted.
    EXPECT_FALSE(route("plugin:event|listen", {{"event", 5}}).ok);
}

} // namespace
} // namespace norvalesk::shell
