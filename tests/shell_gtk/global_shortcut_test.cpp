/*
 * Tests key combinations that work whichever application has the focus, from text parsing through
 * grabs on the X server to the component inside a running shell. The server arbitrates grabs per
 * connection, so a second connection in the same process plays the other application: it takes the
 * focus, sends fake key events and competes for the same combination. The grab tests read X events
 * themselves, while the component tests run inside a scenario body and must pump the main loop for
 * handlers to be called. Fake keys act on the whole display, so each press needs its release
 * before the next check.
 */
#include "harness.hpp"
#include "shell/gtk/global_shortcut.hpp"

#include <gtest/gtest.h>

#include "shell/gtk/global_shortcut_x11.hpp"

#include <poll.h>

#include <atomic>
#include <future>
#include <thread>

namespace norvalesk::testing {
namespace {

using namespace shell::x11;

// Another X client of the same display, as another application would be.
struct Client {
    // XOpenDisplay answers null when no server can be reached, which is why the grab test asserts
    // both displays before it uses them.
    Display* display = XOpenDisplay(nullptr);
    ~Client() {
        // Closing the connection also makes the server drop its windows and grabs. Objects built
        // on the display are declared after the client, so they are destroyed while it is still
        // open.
        if (display) XCloseDisplay(display);
    }

    // A mapped window of this client that holds the keyboard focus.
    ::Window focus_own_window() {
        const ::Window root = DefaultRootWindow(display);
        const ::Window window = XCreateSimpleWindow(display, root, 10, 10, 200, 100, 0, 0, 0);
        XMapRaised(display, window);
        XSync(display, x_false);
        const auto until = std::chrono::steady_clock::now() + 5s;
        ::Window focused = 0;
        int revert = 0;
        while (std::chrono::steady_clock::now() < until) {
            // Mapping is only a request and may complete later, so the window's state is asked
            // again every 20 ms until it is viewable.
            XWindowAttributes attributes;
            // Focusing a window the server does not show yet is an X error.
            if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
                std::this_thread::sleep_for(20ms);
                continue;
            }
            XSetInputFocus(display, window, RevertToParent, current_time);
            // XSync waits until the server has handled the focus request. The focus is then read
            // back, and another round is made if something else still holds it.
            XSync(display, x_false);
            XGetInputFocus(display, &focused, &revert);
            if (focused == window) break;
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(focused, window) << "the other client's window did not take the focus";
        return window;
    }

    void key(KeySym symbol, bool press) {
        // XTest works with key codes, not symbols, so the symbol is translated through the
        // display's current keyboard mapping.
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), press ? x_true : x_false, current_time);
        XFlush(display);
    }
    void combination(bool press) {
        // The modifiers come first in both directions. On a press that puts them down before y; on
        // a release y goes up when Control and Shift are already up, so the release has to be
        // recognised without them.
        for (const KeySym symbol : {XK_Control_L, XK_Shift_L}) key(symbol, press);
        key(XK_y, press);
    }
};

// The edges of grabbed combinations among the key events that arrive: waits for `expected` of
// them (as long as a loaded machine may take), then a little longer for any extra one.
std::vector<KeyEdge> edges(Display* display, RootKeyGrabs& grabs, std::size_t expected) {
    std::vector<KeyEdge> seen;
    auto until = std::chrono::steady_clock::now() + 30s;
    bool settling = false;
    while (std::chrono::steady_clock::now() < until) {
        // The queue is emptied before polling because Xlib may already have read events from the
        // socket, and poll would not report those.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (auto matched = grabs.match(event)) seen.push_back(matched->edge);
        }
        // The shorter deadline is set once, so further edges cannot extend it. With one edge
        // expected, a second one arriving within the 150 ms makes the vector two long and the
        // caller's comparison fails.
        if (!settling && seen.size() >= expected) {
            settling = true;
            until = std::chrono::steady_clock::now() + 150ms;
        }
        // The 20 ms limit brings the loop back to its deadline even when no event arrives.
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        (void)::poll(&descriptor, 1, 20);
    }
    return seen;
}

TEST(GlobalShortcutAccelerator, ParsesModifiersAndOneKey) {
    struct Case {
        std::string_view text;
        unsigned int modifiers;
        KeySym key;
    };
    // The cases cover mixed and lower case names, a function key, a named key and a digit.
    // CmdOrCtrl has to give the Control mask here, the same as Ctrl.
    for (const auto& c : {Case{"CmdOrCtrl+Shift+Y", ControlMask | ShiftMask, XK_y},
                          Case{"ctrl+alt+F5", ControlMask | Mod1Mask, XK_F5}, Case{"Super+Space", Mod4Mask, XK_space},
                          Case{"Shift+7", ShiftMask, XK_7}}) {
        const auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(parsed->key, c.key) << c.text;
    }
    // Refused in turn: empty text, a missing key, modifiers alone, an unknown modifier, an unknown
    // key, and a function key number too large for a 32-bit integer.
    for (const auto text : {"", "Shift+", "Ctrl+Shift", "Hyper+Y", "Ctrl+NoSuchKey", "Ctrl+F99999999999"})
        EXPECT_FALSE(parse_accelerator(text)) << text;
}

TEST(GlobalShortcutGrabs, AnotherClientsGrabIsRefusedAndOursDeliversPressAndRelease) {
    Client ours;
    Client other;
    ASSERT_TRUE(ours.display && other.display) << "no X display";
    const auto combination = *parse_accelerator("CmdOrCtrl+Shift+Y");
    {
        // This grab lives only in the inner block. Its end frees the combination, which the later
        // grab on our own connection depends on.
        RootKeyGrabs theirs(other.display);
        ASSERT_TRUE(theirs.grab(combination));
        RootKeyGrabs grabs(ours.display);
        const auto refused = grabs.grab(combination);
        ASSERT_FALSE(refused);
        // BadAccess is the X error for a combination another client has grabbed. It must come back
        // as a result, since Xlib's default error handler would end the process.
        EXPECT_NE(refused.error().find("BadAccess"), std::string::npos) << refused.error();
    }

    RootKeyGrabs grabs(ours.display);
    ASSERT_TRUE(grabs.grab(combination));
    // The server does not refuse a client that repeats its own grab, so the duplicate has to be
    // noticed on our side.
    EXPECT_EQ(grabs.grab(combination).error(), "a combinação já está registrada neste programa");
    // With the focus in the other client's window, key events can reach our connection only
    // through the grab.
    other.focus_own_window();

    // While our grab is active every key event comes to us; only the combination's count.
    other.combination(true);
    EXPECT_EQ(edges(ours.display, grabs, 1), std::vector{KeyEdge::Press});
    // A repeat while held is no new press; the release is one.
    other.key(XK_y, true);
    other.combination(false);
    EXPECT_EQ(edges(ours.display, grabs, 1), std::vector{KeyEdge::Release});

    // With Caps Lock on the combination is still ours.
    other.key(XK_Caps_Lock, true);
    other.key(XK_Caps_Lock, false);
    other.combination(true);
    other.combination(false);
    // The edges are collected before Caps Lock is switched off again, so those extra key events
    // cannot mix with them. The lock is shared by the whole display and must not stay on for later
    // tests.
    const auto locked = edges(ours.display, grabs, 2);
    other.key(XK_Caps_Lock, true);
    other.key(XK_Caps_Lock, false);
    EXPECT_EQ(locked, (std::vector{KeyEdge::Press, KeyEdge::Release})) << "the Caps Lock variant was not grabbed";

    ASSERT_TRUE(grabs.ungrab(combination));
    EXPECT_FALSE(grabs.ungrab(combination));
    // Once let go, the other client may have it.
    RootKeyGrabs theirs(other.display);
    EXPECT_TRUE(theirs.grab(combination));
}

TEST(GlobalShortcutComponent, RegistersFromAnotherThreadAndCallsTheHandlerOnTheMainLoop) {
    Scenario scenario;
    scenario.builder.add_component(shell::make_global_shortcut_component());
    scenario.body = [](shell::gtk::GtkApplication& app) {
        auto shortcuts = app.state().get<shell::GlobalShortcuts>();
        ASSERT_TRUE(shortcuts);
        const auto main_thread = std::this_thread::get_id();
        std::vector<shell::ShortcutState> states;
        bool on_main = true;
        auto registered = std::async(std::launch::async, [&] {
            return shortcuts->register_shortcut("CmdOrCtrl+Shift+Y", [&](shell::ShortcutState state) {
                // Neither variable has a lock. That holds only while handlers run on the main
                // thread, which also reads them, and this flag checks exactly that.
                on_main = on_main && std::this_thread::get_id() == main_thread;
                states.push_back(state);
            });
        });
        // The registering thread needs the main loop to answer it, so this thread keeps pumping
        // and only peeks at the future. A plain get() here would block the loop being waited for.
        ASSERT_TRUE(pump_until([&] { return registered.wait_for(0s) == std::future_status::ready; }));
        const auto status = registered.get();
        ASSERT_TRUE(status) << status.error();
        // Ctrl and CmdOrCtrl give the same mask, so this is the held combination under another
        // spelling.
        const auto again = shortcuts->register_shortcut("Ctrl+Shift+Y", [](shell::ShortcutState) {});
        EXPECT_FALSE(again) << "a combination already held was registered twice";

        Client other;
        other.focus_own_window();
        other.combination(true);
        other.combination(false);
        EXPECT_TRUE(pump_until([&] { return states.size() >= 2; })) << "press and release did not arrive";
        EXPECT_EQ(states, (std::vector{shell::ShortcutState::Pressed, shell::ShortcutState::Released}));
        EXPECT_TRUE(on_main);

        EXPECT_TRUE(shortcuts->unregister_shortcut("CmdOrCtrl+Shift+Y"));
        other.combination(true);
        other.combination(false);
        // A call that must not happen gives nothing to wait for, so the loop runs for a fixed time
        // before the count is checked.
        pump_for(300ms);
        EXPECT_EQ(states.size(), 2U) << "a press reached a handler after the combination was let go";
    };
    ASSERT_TRUE(scenario.run());
    EXPECT_FALSE(scenario.timed_out);
}

// Runs the main loop until everything posted before this call has run.
void drain_posted(shell::gtk::GtkApplication& app) {
    bool ran = false;
    // The marker is queued behind earlier posts, so once it has run they have run too.
    app.post([&ran] { ran = true; });
    ASSERT_TRUE(pump_until([&] { return ran; }, 30s)) << "the main loop did not run what was posted";
}

// Whether another client could take the combination now (and lets it go again).
bool free_for_others(const KeyCombination& combination) {
    // Tries a real grab over a fresh connection. Both objects end with the function, so the
    // combination is not held afterwards.
    Client other;
    RootKeyGrabs theirs(other.display);
    return theirs.grab(combination).has_value();
}

TEST(GlobalShortcutComponent, ARequestTheBusyMainLoopTookUpTooLateLeavesNothingGrabbed) {
    Scenario scenario;
    scenario.builder.add_component(shell::make_global_shortcut_component(500ms));
    scenario.body = [](shell::gtk::GtkApplication& app) {
        auto shortcuts = app.state().get<shell::GlobalShortcuts>();
        ASSERT_TRUE(shortcuts);
        const auto combination = *parse_accelerator("CmdOrCtrl+Shift+Y");
        // This body holds the main loop until each request from the other thread has given up.
        const auto from_another_thread = [](auto call) { return std::async(std::launch::async, call).get(); };

        const auto registered = from_another_thread(
            [&] { return shortcuts->register_shortcut("CmdOrCtrl+Shift+Y", [](shell::ShortcutState) {}); });
        ASSERT_FALSE(registered);
        EXPECT_EQ(registered.error(), "o laço principal não respondeu a tempo");
        // Only now can the late request run. It must notice that its caller has gone and grab
        // nothing.
        drain_posted(app);
        EXPECT_TRUE(free_for_others(combination)) << "a registration that gave up grabbed the combination later";
        const auto again = shortcuts->register_shortcut("CmdOrCtrl+Shift+Y", [](shell::ShortcutState) {});
        EXPECT_TRUE(again) << again.error();

        const auto released = from_another_thread([&] { return shortcuts->unregister_shortcut("CmdOrCtrl+Shift+Y"); });
        ASSERT_FALSE(released);
        EXPECT_EQ(released.error(), "o laço principal não respondeu a tempo");
        // A late release differs from a late registration: its caller was told it failed, yet it
        // still has to free the combination. The registration that follows must then keep its own
        // handler.
        drain_posted(app);
        EXPECT_TRUE(free_for_others(combination)) << "a release that gave up left the combination grabbed";
        const auto last = shortcuts->register_shortcut("CmdOrCtrl+Shift+Y", [](shell::ShortcutState) {});
        EXPECT_TRUE(last) << "the late release took the handler of a later registration: " << last.error();
        EXPECT_TRUE(shortcuts->unregister_shortcut("CmdOrCtrl+Shift+Y"));
    };
    ASSERT_TRUE(scenario.run());
    EXPECT_FALSE(scenario.timed_out);
}

} // namespace
} // namespace norvalesk::testing
