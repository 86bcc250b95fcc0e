/*
 * Tests, against a live X server, who owns the windows inside a granted window and who holds a
 * key. Each test opens the connection under test in SetUp, then plays the applications with
 * separate Client connections, since the server tells owners apart by connection. Windows,
 * properties and grabs made through a Client are synced before the connection under test asks
 * about them, because requests on different connections have no order between them otherwise. When
 * a Client goes out of scope, its windows and grabs go with it.
 */
#include "gate/computer/linux/key_grabs.hpp"
#include "gate/computer/linux/monitors.hpp"
#include "gate/computer/linux/window_owners.hpp"
#include "gate/computer/linux/x11.hpp"
#include "gate/computer/linux/x11_connection.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace norvalesk::gate::computer::x11 {
namespace {

// A client of its own, as another application would be; closed with everything it made.
class Client {
public:
    Client() : m_display(XOpenDisplay(nullptr)) {}
    ~Client() {
        // XOpenDisplay gives null when no server answers, and XCloseDisplay must not be called
        // with that. Closing also makes the server destroy the windows and drop the grabs of this
        // connection.
        if (m_display) XCloseDisplay(m_display);
    }
    // A copy would close the same display twice.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Display* display() const { return m_display; }
    // An unmanaged window, so no window manager moves or frames it.
    Window window(Window parent, int x, int y, int width, int height) {
        XSetWindowAttributes set{};
        set.override_redirect = x_true;
        Window made = XCreateWindow(m_display, parent, x, y, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWOverrideRedirect, &set);
        XMapWindow(m_display, made);
        // XCreateWindow and XMapWindow only queue requests. The round trip makes the server carry
        // them out before the id is used from another connection.
        XSync(m_display, x_false);
        return made;
    }

private:
    Display* m_display;
};

class WindowOwnersTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto connection = Connection::open({});
        ASSERT_TRUE(connection.has_value()) << connection.error();
        m_connection = std::move(*connection);
    }
    std::unique_ptr<Connection> m_connection;
};

// The tree mixes two owners: top and own_child belong to granted, foreign_child and its grandchild
// to other, although foreign_child's parent is top. Ownership follows the connection that made a
// window, not its place in the tree.
TEST_F(WindowOwnersTest, AnotherClientsWindowInsideOursIsFoundAtItsPixelsAndLeftOutOfOurs) {
    Client granted, other;
    ASSERT_TRUE(granted.display() && other.display());
    const Window top = granted.window(DefaultRootWindow(granted.display()), 200, 200, 300, 200);
    const Window own_child = granted.window(top, 10, 10, 50, 50);
    const Window foreign_child = other.window(top, 100, 10, 60, 40);
    const Window foreign_grandchild = other.window(foreign_child, 5, 5, 10, 10);

    // Ids made over one connection share a base, so equal bases mean the same client.
    EXPECT_EQ(client_base(*m_connection, top), client_base(*m_connection, own_child));
    EXPECT_NE(client_base(*m_connection, top), client_base(*m_connection, foreign_child));

    struct Case {
        const char* what;
        int x, y;
        std::optional<unsigned long> foreign;
    };
    // Points are in root coordinates. The foreign child sits at 200 + 100, 200 + 10 and is 60 by
    // 40, so it covers x 300 to 359 and y 210 to 249; x 360 is already top's own pixel. The
    // grandchild starts at 305, 215, and a hit on it is still reported as the child right below
    // top.
    const Case cases[] = {
        {"the window itself", 450, 350, std::nullopt},
        {"its own child", 220, 220, std::nullopt},
        {"the other client's child", 350, 240, foreign_child},
        {"below the other client's grandchild", 307, 217, foreign_child},
        {"the last pixel of the other's child", 359, 249, foreign_child},
        {"one past it", 360, 249, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(foreign_window_at(*m_connection, top, c.x, c.y), c.foreign) << c.what;
    (void)foreign_grandchild;

    auto areas = foreign_areas(*m_connection, top);
    ASSERT_TRUE(areas.has_value());
    ASSERT_EQ(areas->size(), 1u) << "only the other client's child, which holds its own children";
    // Areas are relative to top, not to the root as the points above are: the child is at 100, 10
    // and not at 300, 210.
    EXPECT_EQ((std::vector<int>{(*areas)[0].x, (*areas)[0].y, (*areas)[0].width, (*areas)[0].height}),
              (std::vector<int>{100, 10, 60, 40}));

    // Unmapped, it shows nothing and takes no click.
    XUnmapWindow(other.display(), foreign_child);
    // The unmap goes over other's connection and must reach the server before m_connection looks
    // again.
    XSync(other.display(), x_false);
    EXPECT_EQ(foreign_window_at(*m_connection, top, 350, 240), std::nullopt);
    EXPECT_TRUE(foreign_areas(*m_connection, top)->empty());
}

TEST_F(WindowOwnersTest, ATreeLargerThanTheBoundTellsNothingOfItsPixels) {
    Client granted;
    ASSERT_TRUE(granted.display());
    const Window top = granted.window(DefaultRootWindow(granted.display()), 0, 0, 100, 100);
    // These windows are never mapped, yet they count towards the bound. InputOnly windows have no
    // pixels and need depth 0; i % 100 keeps them within top's width.
    for (int i = 0; i < descendant_count_limit; ++i)
        XCreateWindow(granted.display(), top, i % 100, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);
    XSync(granted.display(), x_false);
    EXPECT_TRUE(foreign_areas(*m_connection, top).has_value()) << "up to the bound";
    // One window more than descendant_count_limit turns the answer from a list of areas into no
    // answer, which a caller can tell apart from an empty list.
    XCreateWindow(granted.display(), top, 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);
    XSync(granted.display(), x_false);
    EXPECT_FALSE(foreign_areas(*m_connection, top).has_value()) << "past it";
}

// Marks a window as an XEmbed plug, as a toolkit's plug does.
void make_plug(Display* display, Window window) {
    // The property holds the XEmbed protocol version, 0, and the flags, where 1 means the plug
    // wants to be mapped. Xlib takes format 32 data as an array of long, even where long has 64
    // bits, so the element type must stay long.
    const long info[2] = {0, 1};
    const Atom xembed_info = XInternAtom(display, "_XEMBED_INFO", x_false);
    XChangeProperty(display, window, xembed_info, xembed_info, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    XSync(display, x_false);
}

TEST_F(WindowOwnersTest, AnotherClientsPlugInsideOursIsFoundWhereverItIsEmbedded) {
    Client granted, other;
    ASSERT_TRUE(granted.display() && other.display());
    const Window top = granted.window(DefaultRootWindow(granted.display()), 200, 200, 300, 200);
    const Window socket = granted.window(top, 10, 10, 120, 60);
    const Window own_plug = granted.window(top, 150, 10, 40, 40);
    make_plug(granted.display(), own_plug);
    // The result has two layers: an error when the search could not finish, and inside it an
    // optional that is empty when there is no foreign plug. The error is reported here, so the
    // checks below compare only the inner value.
    auto plug_in = [&](Window window) -> std::optional<unsigned long> {
        auto found = foreign_plug(*m_connection, window);
        EXPECT_TRUE(found.has_value()) << found.error();
        return found ? *found : std::nullopt;
    };
    // This window stays mapped and unmarked to the end of the test, first as a foreign window that
    // is no plug, later as the parent of one.
    const Window foreign_child = other.window(top, 200, 100, 40, 40);
    EXPECT_EQ(plug_in(top), std::nullopt)
        << "our own plug, and another's window that is no plug";

    const Window plug = other.window(socket, 0, 0, 100, 40);
    make_plug(other.display(), plug);
    EXPECT_EQ(plug_in(top), plug) << "below our own socket";
    EXPECT_EQ(plug_in(socket), plug) << "right below";

    // A plug inside another client's window is that client's business, not ours to forward to.
    XUnmapWindow(other.display(), plug);
    // With the first plug unmapped, this is the only mapped foreign plug left under top, but the
    // way to it leads through foreign_child.
    const Window nested = other.window(foreign_child, 0, 0, 10, 10);
    make_plug(other.display(), nested);
    EXPECT_EQ(plug_in(top), std::nullopt) << "unmapped, or in another's window";
}

TEST_F(WindowOwnersTest, APlugSearchPastTheBoundIsUnknown) {
    Client granted;
    ASSERT_TRUE(granted.display());
    const Window top = granted.window(DefaultRootWindow(granted.display()), 0, 0, 100, 100);
    Window parent = top;
    // The loop runs descendant_depth_limit + 1 times, so the deepest window lies one level past
    // the bound. Each window becomes the parent of the next.
    for (int depth = 0; depth <= descendant_depth_limit; ++depth) parent = granted.window(parent, 0, 0, 50, 50);
    // A search cut short must not read as "no plug", so the outer result is the error.
    EXPECT_FALSE(foreign_plug(*m_connection, top).has_value());
}

TEST_F(WindowOwnersTest, APointMustLieOnTheScreensMonitors) {
    Display* display = m_connection->display();
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    EXPECT_TRUE(on_a_monitor(*m_connection, 0, 0));
    // Pixels count from 0, so width - 1, height - 1 is the last one on the screen, and width or
    // height is the first one outside.
    EXPECT_TRUE(on_a_monitor(*m_connection, width - 1, height - 1));
    EXPECT_FALSE(on_a_monitor(*m_connection, -1, 0));
    EXPECT_FALSE(on_a_monitor(*m_connection, width, 0));
    EXPECT_FALSE(on_a_monitor(*m_connection, 0, height));
}

// Another client's passive grab of a key on the root, core or XInput 2.
void grab(Client& client, bool xi2, KeyCode code, unsigned modifiers) {
    Display* display = client.display();
    const Window root = DefaultRootWindow(display);
    if (!xi2) {
        XGrabKey(display, code, modifiers, root, x_false, GrabModeAsync, GrabModeAsync);
    } else {
        int major = 2, minor = 0;
        // A client has to announce the XInput 2 version it speaks before it sends other XInput 2
        // requests.
        XIQueryVersion(display, &major, &minor);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_KeyPress);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        // Core and XInput 2 use different values for "any modifier", so AnyModifier has to be
        // translated; the plain modifier masks are the same in both. The second field is where the
        // server reports a failed grab.
        XIGrabModifiers grabbed{modifiers == AnyModifier ? static_cast<int>(XIAnyModifier) : static_cast<int>(modifiers), 0};
        XIGrabKeycode(display, XIAllMasterDevices, code, root, XIGrabModeAsync, XIGrabModeAsync, x_false, &mask, 1,
                      &grabbed);
    }
    // Without this the grab could still be queued when the connection under test looks for it.
    XSync(display, x_false);
}

TEST_F(WindowOwnersTest, KeysAreHeldByCoreAndXInput2GrabsThatFireAtTheirModifiers) {
    // XKeysymToKeycode returns 0 when no key of the current layout gives the symbol.
    const KeyCode x = XKeysymToKeycode(m_connection->display(), XK_x);
    ASSERT_NE(x, 0);
    struct Case {
        const char* what;
        bool xi2;
        unsigned grabbed;
        unsigned pressed;
        bool held;
    };
    // A grab counts only when the pressed modifiers would fire it: one on Control leaves the bare
    // key free, while one on any modifier also takes it with Shift.
    const Case cases[] = {
        {"core, same modifiers", false, 0, 0, true},
        {"core, Control held, pressed alone", false, ControlMask, 0, false},
        {"core, any modifier, pressed with Shift", false, AnyModifier, ShiftMask, true},
        {"XInput 2, Control, pressed with Control", true, ControlMask, ControlMask, true},
        {"XInput 2, Control, pressed alone", true, ControlMask, 0, false},
        {"XInput 2, any modifier, pressed with Shift", true, AnyModifier, ShiftMask, true},
    };
    for (const auto& c : cases) {
        // Both are made anew for each case, so the grabber's connection closes at the end of the
        // round and its grab cannot reach the next one.
        input::KeyGrabs grabs(*m_connection);
        Client grabber;
        ASSERT_TRUE(grabber.display());
        grab(grabber, c.xi2, x, c.grabbed);
        const input::PressedKey key{static_cast<std::uint8_t>(x), c.pressed, XK_x};
        const auto held = grabs.held({key});
        EXPECT_EQ(held.has_value(), c.held) << c.what;
        if (held) EXPECT_EQ(held->keysym, static_cast<std::uint32_t>(XK_x)) << c.what;
    }

    // The trial grabs are let go: another client can take the key afterwards.
    input::KeyGrabs grabs(*m_connection);
    // This call must find the key free, which also shows that the last round's grab is gone.
    ASSERT_FALSE(grabs.held({{static_cast<std::uint8_t>(x), 0, XK_x}}).has_value());
    Client later;
    ASSERT_TRUE(later.display());
    // The server refuses a key grab that another client already holds in the same combination, so
    // a trial grab left behind by held() would stop this one from taking effect.
    XGrabKey(later.display(), x, 0, DefaultRootWindow(later.display()), x_false, GrabModeAsync, GrabModeAsync);
    XSync(later.display(), x_false);
    EXPECT_TRUE(grabs.held({{static_cast<std::uint8_t>(x), 0, XK_x}}).has_value()) << "the later grab stands";
}

} // namespace
} // namespace norvalesk::gate::computer::x11
