/*
 * Opens real windows on a display and checks that what was asked for is what the toolkit, the page
 * and the window manager report. Each test puts its steps in a scenario's body, which gets the
 * running application, and then calls run() and checks the status. Requests to the window manager
 * take effect later, so the tests pump the event loop until a condition holds, or for a fixed time
 * when nothing should happen. An ASSERT inside a body leaves only that body, so the checks after
 * run() still execute.
 */
#include "harness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <X11/extensions/XTest.h>

namespace norvalesk::testing {
namespace {

using shell::gtk::GtkShellWindow;

// The title is built from options.label because the parameter has been moved from by then. The
// label "panel" gives the title "Janela panel".
shell::WindowOptions options_for(std::string label) {
    shell::WindowOptions options;
    options.label = std::move(label);
    options.page = "gate.html";
    options.title = "Janela " + options.label;
    return options;
}

// Compares with a tolerance in pixels, both ends included: with a slack of 8, a wanted 40 accepts
// 32 to 48.
bool near(double a, double b, double slack = 2) { return std::abs(a - b) <= slack; }

TEST(Windows, OptionsShapeTheWindow) {
    struct Case {
        const char* label;
        bool resizable;
        bool decorations;
        bool always_on_top;
        bool with_menu;
        shell::Size size;
        shell::Position position;
    };
    // Sizes and positions differ from row to row, so a value carried over from the previous window
    // would be noticed. The "plain" row comes first because the menu is set on the application and
    // no later row clears it.
    const Case cases[] = {
        {"plain", true, true, false, false, {700, 500}, {40, 30}},
        {"menu", true, true, false, true, {640, 480}, {80, 60}},
        {"overlay", false, false, true, false, {360, 200}, {600, 400}},
        {"fixed-menu", false, true, false, true, {500, 300}, {100, 100}},
    };
    Scenario scenario;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        for (const auto& c : cases) {
            // Set before the window is created, so that the window has to allow for the menu bar
            // from the start.
            if (c.with_menu)
                ASSERT_TRUE(app.set_menu({{{"Janela", {shell::MenuItem::standard(shell::PredefinedItem::Minimize)}}}}));
            auto options = options_for(c.label);
            options.resizable = c.resizable;
            options.decorations = c.decorations;
            options.always_on_top = c.always_on_top;
            options.inner_size = c.size;
            options.position = c.position;
            auto created = app.create_window(options);
            ASSERT_TRUE(created) << created.error();
            auto window = app.gtk_window(c.label);
            ASSERT_TRUE(wait_for_page(*window, "/gate.html")) << c.label;
            // The size is the page's: a menu bar comes on top of it.
            ASSERT_TRUE(pump_until([&] { return window->inner_size() == c.size; }))
                << c.label << ": " << window->inner_size().width << " x " << window->inner_size().height;
            // Asks the page itself, so the toolkit's figure and the page's must agree: 700 by 500
            // has to come back as [700,500]. A failed evaluation becomes a null value, which
            // matches no size. The parentheses around the expected value keep the macro from
            // splitting it at the comma.
            EXPECT_EQ(evaluate(*window, "return [window.innerWidth, window.innerHeight];").value_or(Json()),
                      (Json{c.size.width, c.size.height}))
                << c.label;
            EXPECT_EQ(window->title(), options.title);
            EXPECT_EQ(window->url(), "norvalesk://localhost/gate.html");
            EXPECT_EQ(window->is_resizable(), c.resizable) << c.label;
            EXPECT_EQ(window->is_decorated(), c.decorations) << c.label;
            EXPECT_EQ(window->is_always_on_top(), c.always_on_top) << c.label;
            EXPECT_TRUE(window->is_visible());
            // The window manager may nudge a frame by a few pixels.
            auto outer = window->outer_position();
            EXPECT_TRUE(near(outer.x, c.position.x, 8) && near(outer.y, c.position.y, 8))
                << c.label << " at " << outer.x << "," << outer.y;
            // The window manager was told as well.
            auto state = gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window->gtk_window())));
            // This state is what GDK learned from the window manager, whereas is_always_on_top()
            // above is the window's own answer.
            EXPECT_EQ(bool(state & GDK_WINDOW_STATE_ABOVE), c.always_on_top) << c.label;
        }
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

// Transparency needs two things at once: a window visual with an alpha channel, and a web view
// that paints no background of its own. With either one missing the page would still sit on
// something opaque.
TEST(Windows, TransparentWindowsShowWhatIsBehindThePage) {
    Scenario scenario;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        for (bool transparent : {false, true}) {
            auto options = options_for(transparent ? "clear" : "opaque");
            options.transparent = transparent;
            ASSERT_TRUE(app.create_window(options));
            auto window = app.gtk_window(options.label);
            GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window->gtk_window())));
            ASSERT_TRUE(rgba) << "the display offers no visual with alpha";
            // Comparing with the flag tests both directions: the clear window must use the alpha
            // visual and the opaque one must not.
            EXPECT_EQ(gtk_widget_get_visual(GTK_WIDGET(window->gtk_window())) == rgba, transparent) << options.label;
            GdkRGBA background{};
            webkit_web_view_get_background_color(window->web_view()->view(), &background);
            EXPECT_EQ(background.alpha, transparent ? 0.0 : 1.0) << options.label;
        }
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

// The minimum applies to the page area, so the whole window's minimum has to grow when a menu bar
// is added.
TEST(Windows, CannotBeMadeSmallerThanTheMinimum) {
    Scenario scenario;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto options = options_for("sized");
        options.inner_size = {1000, 700};
        options.min_inner_size = shell::Size{960, 640};
        ASSERT_TRUE(app.create_window(options));
        auto window = app.gtk_window("sized");
        // The first size has to be settled before the next step, or a late resize could be
        // mistaken for the effect of the menu or of the shrinking.
        ASSERT_TRUE(pump_until([&] { return window->inner_size() == options.inner_size; }));
        // Also once a menu bar has taken its part of the window.
        ASSERT_TRUE(app.set_menu({{{"Janela", {shell::MenuItem::standard(shell::PredefinedItem::Minimize)}}}}));
        ASSERT_TRUE(pump_until([&] { return window->inner_size() == options.inner_size; }));
        // Asks for less than the minimum in both directions, so width and height must both be held
        // back, at 960 and 640.
        gtk_window_resize(window->gtk_window(), 400, 300);
        // The window manager may pass through another size on a loaded machine before it settles.
        const shell::Size minimum{960, 640};
        // The result is ignored on purpose: the comparison that follows fails in the same case and
        // prints the size that was actually reached.
        pump_until([&] { return window->inner_size() == minimum; }, 5s);
        EXPECT_EQ(window->inner_size(), minimum);
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

// A handle can be held longer than its window exists. Afterwards its getters give empty values and
// its actions give an error.
TEST(Windows, HandlesOutliveTheirWindow) {
    Scenario scenario;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        ASSERT_TRUE(app.create_window(options_for("panel")));
        // A label in use is refused, and the list checked next shows that the refused call added
        // nothing.
        EXPECT_FALSE(app.create_window(options_for("panel")));
        EXPECT_EQ(app.window_labels(), (std::vector<std::string>{"main", "panel"}));
        auto handle = app.window("panel");
        ASSERT_TRUE(handle);
        ASSERT_TRUE(handle->close());
        // Closing finishes in the event loop, so the loop has to run until the application no
        // longer finds the label.
        ASSERT_TRUE(pump_until([&] { return !app.window("panel"); }));

        EXPECT_EQ(app.window_labels(), std::vector<std::string>{"main"});
        EXPECT_EQ(handle->title(), "");
        EXPECT_EQ(handle->url(), "");
        EXPECT_FALSE(handle->is_visible());
        EXPECT_EQ(handle->inner_size(), shell::Size{});
        for (auto status : {handle->close(), handle->set_focus(), handle->start_dragging(), handle->toggle_maximize()}) {
            ASSERT_FALSE(status);
            EXPECT_EQ(status.error(), "window panel is closed");
        }
        // The label is free again.
        EXPECT_TRUE(app.create_window(options_for("panel")));
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

// Checks that close() can be vetoed like a click on the close button, by counting the delete-event
// signals and refusing the first.
TEST(Windows, CloseGoesThroughTheCloseButtonPath) {
    Scenario scenario;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        ASSERT_TRUE(app.create_window(options_for("guarded")));
        auto window = app.gtk_window("guarded");
        int asked = 0;
        // Returning TRUE stops GTK from going on to destroy the window. The plus sign turns the
        // lambda into a plain function pointer, which the C callback needs. As such a lambda
        // cannot capture, the counter travels as the user data.
        gulong veto = g_signal_connect(window->gtk_window(), "delete-event",
                                       G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer count) -> gboolean {
                                           ++*static_cast<int*>(count);
                                           return TRUE;
                                       }),
                                       &asked);
        ASSERT_TRUE(window->close());
        ASSERT_TRUE(pump_until([&] { return asked == 1; }));
        // Gives the window time to disappear if the veto were ignored; checking at once could pass
        // too early.
        pump_for(100ms);
        EXPECT_TRUE(window->is_open());
        // Without the handler the same call must now close the window, which shows that the veto
        // alone had kept it open.
        g_signal_handler_disconnect(window->gtk_window(), veto);
        ASSERT_TRUE(window->close());
        EXPECT_TRUE(pump_until([&] { return !window->is_open(); }));
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

TEST(Windows, FocusAndMaximizeReachTheWindowManager) {
    Scenario scenario;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        auto fixed_options = options_for("fixed");
        fixed_options.resizable = false;
        ASSERT_TRUE(app.create_window(fixed_options));
        auto fixed = app.gtk_window("fixed");
        // The new window has to take the focus first. Otherwise it could arrive late and take the
        // focus back from main after the next call.
        ASSERT_TRUE(pump_until([&] { return fixed->is_focused(); }));

        ASSERT_TRUE(main->set_focus());
        EXPECT_TRUE(pump_until([&] { return main->is_focused() && !fixed->is_focused(); }));

        ASSERT_TRUE(main->toggle_maximize());
        EXPECT_TRUE(pump_until([&] { return main->is_maximized(); }));
        ASSERT_TRUE(main->toggle_maximize());
        EXPECT_TRUE(pump_until([&] { return !main->is_maximized(); }));
        // A window that cannot be resized is not maximised either.
        ASSERT_TRUE(fixed->toggle_maximize());
        // Nothing is expected to happen, so there is no condition to wait for. The call itself
        // reports success, and only the state after a while shows that it had no effect.
        pump_for(300ms);
        EXPECT_FALSE(fixed->is_maximized());
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

// The pointer of the test, on a connection of its own, as a user's hand would be.
class TestPointer {
public:
    TestPointer() : m_display(XOpenDisplay(nullptr)) {}
    // Releases the button in case a failed assertion left the test while it was held, which would
    // disturb the tests that come after. Closing the connection also sends what is still queued.
    ~TestPointer() {
        if (!m_display) return;
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XCloseDisplay(m_display);
    }
    // A copy would close the same connection a second time.
    TestPointer(const TestPointer&) = delete;
    TestPointer& operator=(const TestPointer&) = delete;

    [[nodiscard]] bool ready() const { return m_display != nullptr; }
    // Coordinates are those of the screen, not of the window. XSync waits until the server has
    // handled the motion, so the order is kept relative to what GTK does on its own connection.
    void move(int x, int y) {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
    }
    void button(bool pressed) {
        XTestFakeButtonEvent(m_display, 1, pressed ? True : False, CurrentTime);
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

// The page asks for the drag on its press; on a busy machine the pointer has moved on by the
// time the call arrives. The window must still move by as much as the pointer since the press.
TEST(Windows, ADragStartsFromThePressAndOnlyWhileTheButtonIsHeld) {
    Scenario scenario;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto options = options_for("dragged");
        options.resizable = false;
        options.decorations = false;
        options.inner_size = {300, 200};
        options.position = shell::Position{200, 150};
        ASSERT_TRUE(app.create_window(options));
        auto window = app.gtk_window("dragged");
        ASSERT_TRUE(wait_for_page(*window, "/gate.html"));
        // The page counts the presses and releases it has received, so the test can wait until an
        // event has really arrived instead of guessing a delay.
        ASSERT_TRUE(evaluate(*window, "window.__presses = 0; window.__releases = 0;"
                                      "addEventListener('mousedown', () => ++window.__presses);"
                                      "addEventListener('mouseup', () => ++window.__releases); return true;"));
        auto count = [&](const char* name) { return evaluate(*window, std::string("return window.") + name + ";").value_or(Json()); };
        TestPointer pointer;
        ASSERT_TRUE(pointer.ready());
        ASSERT_TRUE(pump_until([&] { return window->outer_position().x > 0; }));
        const auto start = window->outer_position();
        // The point lies inside the 300 by 200 window, 100 right and 60 down from its corner. At
        // the requested position of 200,150 that is 300,210 on the screen.
        const int press_x = int(start.x) + 100, press_y = int(start.y) + 60;

        // Pressed and released before the call: no drag.
        pointer.move(press_x, press_y);
        pointer.button(true);
        pointer.button(false);
        ASSERT_TRUE(pump_until([&] { return count("__releases") == Json(1); }));
        auto refused = window->start_dragging();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "the primary button is not held on the page");
        pointer.move(press_x + 30, press_y + 30);
        pump_for(300ms);
        // Compared exactly, since even a short drag would have moved the window by some of the 30
        // pixels.
        EXPECT_EQ(window->outer_position(), start) << "a drag began after the release";

        // Held, moved on, and only then asked for.
        pointer.move(press_x, press_y);
        pointer.button(true);
        // The count is 2 because the first part of the test already pressed once.
        ASSERT_TRUE(pump_until([&] { return count("__presses") == Json(2); }));
        // Moves before the drag is asked for. If the drag were measured from the pointer's place
        // at the time of the call, these 40 and 30 pixels would be lost.
        pointer.move(press_x + 40, press_y + 30);
        ASSERT_TRUE(window->start_dragging());
        // The window manager moves the window on the motion it sees once its drag has begun.
        bool followed = pump_until(
            [&] {
                // Moves one pixel away and back, so there is fresh motion on each round while the
                // final offset stays the same. From 200,150 the window must reach 240,180.
                pointer.move(press_x + 41, press_y + 30);
                pointer.move(press_x + 40, press_y + 30);
                pump_for(20ms);
                auto now = window->outer_position();
                return now.x == start.x + 40 && now.y == start.y + 30;
            },
            5s);
        // Released before the result is checked, so the drag is over whatever the outcome.
        pointer.button(false);
        EXPECT_TRUE(followed) << "the window is at " << window->outer_position().x << "," << window->outer_position().y
                              << ", from " << start.x << "," << start.y;
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
}

TEST(Windows, ClosingTheLastWindowEndsTheRun) {
    // Declared outside the body because the posted task writes to it and may run after the body
    // has returned.
    bool second_closing = false;
    Scenario scenario;
    scenario.end = Scenario::End::ByItself;
    // Nothing in the test stops the run except the windows closing, so this limit turns a loop
    // that does not end into a failure, reported by timed_out.
    scenario.watchdog = 20s;
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        ASSERT_TRUE(app.create_window(options_for("second")));
        // The second window already exists here, so main is not the last one and closing it must
        // not end the run.
        ASSERT_TRUE(app.window("main")->close());
        // Runs only if the loop goes on while one window is left.
        app.post([&] {
            second_closing = true;
            (void)app.window("second")->close();
        });
    };
    auto status = scenario.run();
    EXPECT_TRUE(status) << status.error();
    EXPECT_TRUE(second_closing);
    EXPECT_FALSE(scenario.timed_out);
}

} // namespace
} // namespace norvalesk::testing
