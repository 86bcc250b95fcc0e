#include "gate/computer/linux/x11.hpp"
#include "gate/computer/linux/x11_connection.hpp"
#include "gate/computer/linux/xtest_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <poll.h>

namespace norvalesk::gate::computer::input {
namespace {

using namespace std::chrono_literals;

// A bare window of another client that records the pointer events it receives.
class Listener {
public:
    Listener() {
        m_display = XOpenDisplay(nullptr);
        if (!m_display) return;
        XSetWindowAttributes set{};
        set.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
        set.background_pixel = 0xffffff;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), 100, 100, 300, 200, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &set);
        // A window manager still starting may drop a map request: ask again now and then, up to a limit.
        const auto until = std::chrono::steady_clock::now() + map_limit;
        while (!m_mapped && std::chrono::steady_clock::now() < until) {
            XMapRaised(m_display, m_window);
            XSync(m_display, x11::x_false);
            m_mapped = await_event(MapNotify, std::min(until, std::chrono::steady_clock::now() + 5s)) || viewable();
        }
        if (!m_mapped) {
            m_failure = "the listener window was not mapped within " + std::to_string(map_limit.count()) + " s";
            return;
        }
        std::this_thread::sleep_for(200ms); // the window manager may still move it into place
        Window child = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 150, 100, &m_centre_x, &m_centre_y,
                              &child);
        drain();
    }
    ~Listener() {
        if (m_display) XCloseDisplay(m_display);
    }

    bool ready() const { return m_display && m_mapped; }
    // Why the listener is not ready.
    const std::string& failure() const { return m_failure; }
    int centre_x() const { return m_centre_x; }
    int centre_y() const { return m_centre_y; }

    struct Seen {
        int type;
        unsigned button;
        int x_root;
        int y_root;
    };
    // Everything that arrived until the stream has been quiet for a moment (or a stream that never
    // quiets has run for drain_limit; the checks on what was seen then fail).
    std::vector<Seen> drain() {
        std::vector<Seen> seen;
        const auto until = std::chrono::steady_clock::now() + drain_limit;
        for (auto quiet_since = std::chrono::steady_clock::now();
             std::chrono::steady_clock::now() - quiet_since < 300ms && std::chrono::steady_clock::now() < until;) {
            while (XPending(m_display) && std::chrono::steady_clock::now() < until) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == ButtonPress || event.type == ButtonRelease)
                    seen.push_back({event.type, event.xbutton.button, event.xbutton.x_root, event.xbutton.y_root});
                else if (event.type == MotionNotify)
                    seen.push_back({event.type, 0, event.xmotion.x_root, event.xmotion.y_root});
                quiet_since = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for(10ms);
        }
        return seen;
    }

    // Gives the window keyboard focus and waits until the server says it has it.
    bool take_focus() {
        for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
            XSetInputFocus(m_display, m_window, RevertToParent, 0);
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_display, &focus, &revert);
            if (focus == m_window) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    Window window() const { return m_window; }
    Display* display() const { return m_display; }

private:
    static constexpr std::chrono::seconds map_limit{30};
    static constexpr std::chrono::seconds drain_limit{10};

    // Reads events until one of the type arrives for the window or the deadline passes.
    bool await_event(int type, std::chrono::steady_clock::time_point until) {
        for (;;) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == type && event.xany.window == m_window) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left <= 0ms) return false;
            pollfd readable{ConnectionNumber(m_display), POLLIN, 0};
            poll(&readable, 1, static_cast<int>(std::min(left, 100ms).count()));
        }
    }
    bool viewable() {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, m_window, &attributes) && attributes.map_state == IsViewable;
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    bool m_mapped = false;
    std::string m_failure = "the listener cannot open the X display";
    int m_centre_x = 0;
    int m_centre_y = 0;
};

std::vector<unsigned> buttons_of(const std::vector<Listener::Seen>& seen, int type) {
    std::vector<unsigned> out;
    for (const auto& event : seen)
        if (event.type == type) out.push_back(event.button);
    return out;
}

class XTestInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto connection = x11::Connection::open({});
        ASSERT_TRUE(connection.has_value()) << connection.error();
        m_connection = std::move(*connection);
        m_input.emplace(*m_connection);
        m_listener.emplace();
        ASSERT_TRUE(m_listener->ready()) << m_listener->failure();
    }

    // Keys may go only to the listener, which has the focus.
    KeyGuard focus_listener() {
        EXPECT_TRUE(m_listener->take_focus()) << "the listener never got the keyboard focus";
        return KeyGuard{static_cast<std::int64_t>(m_listener->window()), {}};
    }

    std::int64_t listener_id() const { return static_cast<std::int64_t>(m_listener->window()); }

    std::unique_ptr<x11::Connection> m_connection;
    std::optional<XTestInput> m_input;
    std::optional<Listener> m_listener; // opened after the connection, which initialises Xlib's threads
};

TEST_F(XTestInputTest, PointerEventsReachTheWindowUnderThePointer) {
    const double x = m_listener->centre_x(), y = m_listener->centre_y();
    ASSERT_TRUE(m_input->pointer_click(Clicks::Double, x, y, listener_id()).has_value());
    auto clicked = m_listener->drain();
    EXPECT_EQ(buttons_of(clicked, ButtonPress), (std::vector<unsigned>{1, 1}));
    EXPECT_EQ(buttons_of(clicked, ButtonRelease), (std::vector<unsigned>{1, 1}));
    for (const auto& event : clicked)
        if (event.type == ButtonPress) {
            EXPECT_EQ(event.x_root, m_listener->centre_x());
            EXPECT_EQ(event.y_root, m_listener->centre_y());
        }

    // Two lines up and one to the right: wheel buttons 4, 4 and 7, each pressed and released.
    ASSERT_TRUE(m_input->scroll(2, -1, x + 20, y + 10, listener_id()).has_value());
    auto scrolled = m_listener->drain();
    EXPECT_EQ(buttons_of(scrolled, ButtonPress), (std::vector<unsigned>{4, 4, 7}));
    EXPECT_EQ(buttons_of(scrolled, ButtonRelease), (std::vector<unsigned>{4, 4, 7}));
    ASSERT_FALSE(scrolled.empty());
    EXPECT_EQ(scrolled.back().x_root, m_listener->centre_x() + 20);
    EXPECT_EQ(scrolled.back().y_root, m_listener->centre_y() + 10);

    ASSERT_TRUE(m_input->move_pointer(x - 30, y - 30, listener_id()).has_value());
    auto moved = m_listener->drain();
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.back().type, MotionNotify);
    EXPECT_EQ(moved.back().x_root, m_listener->centre_x() - 30);
    EXPECT_TRUE(buttons_of(moved, ButtonPress).empty());
}

// A window manager's click to focus: a synchronous grab of the button, the press let through to
// the client only once the manager has dealt with it. (Held on the root, which is searched
// before the client's own frame, where openbox already holds its grab.)
TEST_F(XTestInputTest, AClickAWindowManagerHoldsBackHasArrivedWhenTheCallReturns) {
    Display* manager = XOpenDisplay(nullptr);
    ASSERT_TRUE(manager);
    XGrabButton(manager, Button1, AnyModifier, DefaultRootWindow(manager), x11::x_false, ButtonPressMask, GrabModeSync,
                GrabModeAsync, x11::no_xid, x11::no_xid);
    XSync(manager, x11::x_false);
    std::atomic<bool> let_through{false};
    std::thread holding([&] {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            if (!XPending(manager)) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            XEvent event;
            XNextEvent(manager, &event);
            if (event.type != ButtonPress) continue;
            std::this_thread::sleep_for(400ms); // a manager slowed down by a loaded machine
            let_through = true;
            XAllowEvents(manager, ReplayPointer, 0); // the current time
            XSync(manager, x11::x_false);
            return;
        }
    });

    const auto clicked = m_input->pointer_click(Clicks::Single, m_listener->centre_x(), m_listener->centre_y(), listener_id());
    const bool arrived_before_return = let_through;
    holding.join();
    XCloseDisplay(manager);
    ASSERT_TRUE(clicked.has_value());
    EXPECT_TRUE(arrived_before_return) << "the call returned while the click was still held back";
    auto seen = m_listener->drain();
    EXPECT_EQ(buttons_of(seen, ButtonPress), (std::vector<unsigned>{1}));
    EXPECT_EQ(buttons_of(seen, ButtonRelease), (std::vector<unsigned>{1}));
}

TEST_F(XTestInputTest, TypingGivesTheSpareKeycodesBackEmpty) {
    auto before = m_input->spare_keycodes();
    ASSERT_FALSE(before.empty()) << "the test server's keymap has no spare keycode";
    const KeyGuard guard = focus_listener();
    ASSERT_TRUE(m_input->type_text("ação € 😀", guard).has_value());
    EXPECT_EQ(m_input->spare_keycodes(), before);
    // Nothing to type posts nothing and succeeds.
    EXPECT_TRUE(m_input->type_text("", guard).has_value());
}

TEST_F(XTestInputTest, KeyCodesOutsideTheVocabularyPostNothing) {
    auto pressed = m_input->key_press(1, Command::Without, focus_listener());
    ASSERT_FALSE(pressed.has_value());
    EXPECT_EQ(pressed.error().code, codes::desktop_error);
    EXPECT_EQ(pressed.error().message, "o XTest não criou o evento sintético (canal de eventos indisponível).");
}

} // namespace
} // namespace norvalesk::gate::computer::input
