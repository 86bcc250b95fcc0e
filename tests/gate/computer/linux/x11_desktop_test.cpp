/*
 * Tests listing and capturing windows on a live X desktop with a 1280 by 800 screen. The fixture
 * opens the desktop first, then starts a separate process and finds its window through that
 * desktop's own listing. Captures come back as JPEG, are decoded again and judged by the share of
 * pixels near a colour, which allows for lossy compression. A magenta window laid over the screen
 * shows whether a capture holds the window's own pixels or those in front of it, and a client that
 * repaints at once tests the timing of that.
 */
#include "gate/computer/linux/x11.hpp"
#include "gate/computer/linux/x11_desktop.hpp"
#include "desktop_test_support.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace norvalesk::gate::computer::x11 {
namespace {

using namespace std::chrono_literals;

constexpr const char* fixture_title = "Fixture window for listing";

// Holds three bytes per pixel, row by row without padding. rgb stays empty when decoding fails,
// even if width and height were already read.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

Decoded decode(const std::string& jpeg) {
    Decoded out;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
    // The header is read first because the buffer has to be sized before the pixels are decoded.
    // Both calls return 0 on success.
    if (tjDecompressHeader3(handle, data, jpeg.size(), &out.width, &out.height, &subsampling, &colourspace) == 0) {
        out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
        // The pitch of 0 tells the library that rows are packed, width * 3 bytes each, which is
        // how rgb was sized.
        if (tjDecompress2(handle, data, jpeg.size(), out.rgb.data(), out.width, 0, out.height, TJPF_RGB, 0) != 0)
            out.rgb.clear();
    }
    tjDestroy(handle);
    return out;
}

// Share of pixels within a small distance of the colour.
double share_near(const Decoded& image, int r, int g, int b) {
    std::size_t near = 0, total = image.rgb.size() / 3;
    for (std::size_t i = 0; i < total; ++i) {
        const auto* p = &image.rgb[i * 3];
        // Each channel may be off by up to 23, which leaves room for JPEG's rounding: for magenta,
        // 232, 23, 232 still counts and 231, 0, 255 does not.
        if (std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24) ++near;
    }
    // An image without pixels gives 1.0, so a check that a colour is rare fails on it instead of
    // passing.
    return total ? static_cast<double>(near) / static_cast<double>(total) : 1.0;
}

// Counts the different brightness levels, each the plain mean of the three channels and so within
// the 256 entries of seen. A blank or flat picture has very few.
int distinct_greys(const Decoded& image) {
    std::vector<bool> seen(256);
    int count = 0;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
        int grey = (image.rgb[i] + image.rgb[i + 1] + image.rgb[i + 2]) / 3;
        if (!seen[grey]) seen[grey] = true, ++count;
    }
    return count;
}

// An override-redirect magenta window over the whole screen, hiding every window below it.
Window cover_screen(Display* display) {
    XSetWindowAttributes set{};
    // The window manager leaves such a window alone, so it keeps its place and size and gets no
    // frame.
    set.override_redirect = x_true;
    set.background_pixel = 0xff00ff;
    const Window cover = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1280, 800, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
    XMapRaised(display, cover);
    // Returns only once the server has mapped the cover, so a capture asked for over another
    // connection comes after it.
    XSync(display, x_false);
    return cover;
}

class X11DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto desktop = X11Desktop::open();
        ASSERT_TRUE(desktop.has_value()) << desktop.error();
        m_desktop = std::move(*desktop);

        // The process id in the file name keeps test processes that run at the same time from
        // sharing a state file.
        m_process.emplace(fixture_title, testing::run_folder() / ("fixture-state-" + std::to_string(getpid()) + ".json"));
        ASSERT_GT(m_process->pid(), 0);
        auto window = m_process->await_window(*m_desktop);
        ASSERT_TRUE(window.has_value()) << "the fixture's window never appeared in the listing";
        m_window = *window;
        // Listed once mapped; give it a moment to be drawn as well.
        std::this_thread::sleep_for(500ms);
    }

    // The fixture's process id, or -1 once it was stopped.
    pid_t fixture_pid() const { return m_process->pid(); }

    // Lists afresh on each call, so the result shows the current state, unlike m_window, which
    // keeps what SetUp saw. A window without a pid is skipped, because an empty optional equals no
    // process id.
    std::optional<WindowInfo> fixture_window() {
        auto windows = m_desktop->list_windows();
        if (!windows) return std::nullopt;
        for (const auto& window : *windows)
            if (window.pid == fixture_pid()) return window;
        return std::nullopt;
    }

    std::unique_ptr<X11Desktop> m_desktop;
    // Optional because the process is started in SetUp, after the desktop is open. Declared after
    // m_desktop, it is also destroyed before it.
    std::optional<testing::FixtureProcess> m_process;
    WindowInfo m_window;
};

TEST_F(X11DesktopTest, ListsTheFixtureWithTitlePidAndDesktopId) {
    EXPECT_EQ(m_window.title, std::optional<std::string>(fixture_title));
    EXPECT_EQ(m_window.pid, std::optional<std::int32_t>(fixture_pid()));
    EXPECT_EQ(m_window.bundle_id, std::optional<std::string>("norvalesk-gtk-fixture"));
    EXPECT_FALSE(m_window.app.empty());
    EXPECT_TRUE(m_window.available);
    EXPECT_EQ(m_window.bounds.width, 360);
    EXPECT_EQ(m_window.bounds.height, 260);
    // Openbox decorates the window: the client area lies inside the screen, below the title bar.
    EXPECT_GE(m_window.bounds.x, 0);
    EXPECT_GT(m_window.bounds.y, 0);
    EXPECT_LE(m_window.bounds.x + m_window.bounds.width, 1280);

    // Window ids are the client's X id, which other X clients can address.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XWindowAttributes attributes{};
    // XGetWindowAttributes returns 0 on failure. Asking over a second connection shows that the id
    // means the same to other clients and is not private to m_desktop.
    EXPECT_NE(XGetWindowAttributes(display, static_cast<Window>(m_window.window_id), &attributes), 0);
    XCloseDisplay(display);
}

TEST_F(X11DesktopTest, CapturesTheWindowAsJpegEvenWhenCovered) {
    // Runs the same checks before and after the window is covered. A failed ASSERT in here leaves
    // only the lambda, so the test goes on and still removes the cover.
    auto check_capture = [&](const char* when) {
        auto pixels = m_desktop->capture_pixels(WindowTarget{m_window.window_id, m_window.bounds});
        ASSERT_TRUE(pixels.has_value()) << when << ": " << pixels.error().message;
        ASSERT_GE(pixels->jpeg.size(), 4u);
        // A JPEG stream starts with the bytes ff d8.
        EXPECT_EQ(static_cast<unsigned char>(pixels->jpeg[0]), 0xff) << when;
        EXPECT_EQ(static_cast<unsigned char>(pixels->jpeg[1]), 0xd8) << when;
        EXPECT_LE(pixels->jpeg.size(), std::size_t{1200000});
        EXPECT_EQ(pixels->image_width, 360u) << when;
        EXPECT_EQ(pixels->image_height, 260u) << when;
        EXPECT_EQ(pixels->x, m_window.bounds.x);
        EXPECT_EQ(pixels->y, m_window.bounds.y);
        EXPECT_EQ(pixels->width, m_window.bounds.width);
        EXPECT_EQ(pixels->height, m_window.bounds.height);

        Decoded image = decode(pixels->jpeg);
        ASSERT_FALSE(image.rgb.empty()) << when;
        EXPECT_EQ(image.width, 360) << when;
        EXPECT_EQ(image.height, 260) << when;
        // These three checks rule out pictures that have the right size but the wrong content: a
        // flat one, one that is mostly black, and one that shows the magenta cover.
        EXPECT_GT(distinct_greys(image), 8) << when << ": the picture is (nearly) uniform";
        EXPECT_LT(share_near(image, 0, 0, 0), 0.5) << when << ": the picture is mostly black";
        EXPECT_LT(share_near(image, 255, 0, 255), 0.02) << when << ": the covering window shows through";
    };
    check_capture("uncovered");

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window cover = cover_screen(display);
    std::this_thread::sleep_for(200ms);

    // Proves that the cover really hides the screen. Without this, the second check_capture could
    // pass simply because the window was still visible.
    auto screen = m_desktop->capture_pixels(FullScreenTarget{});
    ASSERT_TRUE(screen.has_value()) << screen.error().message;
    EXPECT_EQ(screen->width, 1280);
    EXPECT_EQ(screen->height, 800);
    EXPECT_EQ(screen->image_width, 1280u);
    EXPECT_EQ(screen->image_height, 800u);
    EXPECT_GT(share_near(decode(screen->jpeg), 255, 0, 255), 0.95) << "the cover is not on screen";

    check_capture("covered");
    XDestroyWindow(display, cover);
    XCloseDisplay(display);
}

// A bare X client that repaints the instant it is exposed, as fast as a client can: its drawing
// reaches the server right after the capture's redirect lets go of the grab.
class EagerPainter {
public:
    // The test compares against the same colour split into its bytes: 20, a0 and 40 in
    // hexadecimal.
    static constexpr unsigned long colour = 0x20a040;

    EagerPainter(int x, int y) : m_display(XOpenDisplay(nullptr)) {
        // m_window stays 0 when there is no connection, which the test checks before it goes on,
        // and no thread is started.
        if (!m_display) return;
        XSetWindowAttributes set{};
        // With no background the server fills in nothing when the window is exposed, so the colour
        // can only come from the client's own painting.
        set.background_pixmap = no_xid; // no background: the client alone paints it
        set.override_redirect = x_true;
        // Without this mask the server would send no Expose events and the thread would never
        // paint.
        set.event_mask = ExposureMask;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), x, y, width, height, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWBackPixmap | CWOverrideRedirect | CWEventMask, &set);
        m_gc = XCreateGC(m_display, m_window, 0, nullptr);
        XSetForeground(m_display, m_gc, colour);
        XMapRaised(m_display, m_window);
        XSync(m_display, x_false);
        // Started last, when the window and the graphics context exist. From here on the thread
        // alone uses m_display, so the Xlib calls need no lock.
        m_thread = std::jthread([this](std::stop_token stop) { paint_on_expose(stop); });
    }
    ~EagerPainter() {
        m_thread.request_stop();
        // Assigning an empty thread waits for the running one to end. This has to come before
        // XCloseDisplay, as the loop still uses the connection until it returns.
        m_thread = {};
        if (m_display) XCloseDisplay(m_display);
    }
    EagerPainter(const EagerPainter&) = delete;
    EagerPainter& operator=(const EagerPainter&) = delete;

    Window window() const { return m_window; }
    bool painted_once() const { return m_paints.load() > 0; }
    static constexpr int width = 160, height = 120;

private:
    void paint_on_expose(std::stop_token stop) {
        pollfd readable{ConnectionNumber(m_display), POLLIN, 0};
        while (!stop.stop_requested()) {
            // Drains everything before waiting: events that Xlib has already read into its own
            // queue no longer make the socket readable, so poll would not wake for them.
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type != Expose) continue;
                // Fills the whole window whatever part was exposed, so one Expose is enough for a
                // complete picture.
                XFillRectangle(m_display, m_window, m_gc, 0, 0, width, height);
                // Sends the drawing at once instead of leaving it in Xlib's buffer.
                XFlush(m_display);
                // Counted after the flush, so painted_once() turns true only when the drawing has
                // been sent. The counter is atomic because the test reads it from another thread.
                ++m_paints;
            }
            // Wakes on new data or after 10 ms, so a stop request is noticed soon even when no
            // events arrive.
            poll(&readable, 1, 10);
        }
    }

    Display* m_display;
    Window m_window = 0;
    GC m_gc = nullptr;
    std::atomic<int> m_paints = 0;
    std::jthread m_thread;
};

TEST_F(X11DesktopTest, ACoveredWindowThatRepaintsAtOnceIsCapturedEveryTime) {
    // Each painter is covered before its first capture, so each capture redirects anew and can
    // only succeed on the painter's own repaint, however soon after the grab it comes.
    for (int round = 0; round < 12; ++round) {
        // Each round moves the window 8 pixels to the right, from x 40 to x 128, so it stays well
        // inside the screen.
        EagerPainter painter(40 + 8 * round, 300);
        ASSERT_NE(painter.window(), 0u);
        for (auto until = std::chrono::steady_clock::now() + 5s;
             !painter.painted_once() && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(painter.painted_once()) << "round " << round;

        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        const Window cover = cover_screen(display);

        // The same place and size as the painter's window: in round 3, x is 40 + 24 = 64.
        const Bounds bounds{40.0 + 8 * round, 300, EagerPainter::width, EagerPainter::height};
        auto pixels = m_desktop->capture_pixels(WindowTarget{static_cast<std::int64_t>(painter.window()), bounds});
        // The cover is removed before the result is checked, because a failed ASSERT leaves the
        // test and would skip the cleanup.
        XDestroyWindow(display, cover);
        XCloseDisplay(display);
        ASSERT_TRUE(pixels.has_value()) << "round " << round << ": " << pixels.error().message;
        const Decoded image = decode(pixels->jpeg);
        // Nearly all pixels must be the painter's green. A capture taken before the repaint
        // arrived would fall short of that, and one of the screen itself would show magenta.
        EXPECT_GT(share_near(image, 0x20, 0xa0, 0x40), 0.95) << "round " << round;
        EXPECT_LT(share_near(image, 255, 0, 255), 0.01) << "round " << round << ": the cover shows through";
    }
}

TEST_F(X11DesktopTest, AMinimisedWindowStaysListedButUnavailable) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // This only sends a request to the window manager, which acts on it in its own time, hence the
    // polling below.
    XIconifyWindow(display, static_cast<Window>(m_window.window_id), DefaultScreen(display));
    XSync(display, x_false);
    std::optional<WindowInfo> listed;
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
        // Keeps the latest listing, even an empty one, so after the wait a window that left the
        // list can be told from one that is still available.
        listed = fixture_window();
        if (listed && !listed->available) break;
        std::this_thread::sleep_for(50ms);
    }
    XCloseDisplay(display);
    ASSERT_TRUE(listed.has_value()) << "a minimised window left the listing";
    EXPECT_FALSE(listed->available);
    EXPECT_EQ(listed->window_id, m_window.window_id);
    EXPECT_EQ(listed->title, m_window.title);

    // A minimised window is still listed under its old id, but asking for its pixels gives an
    // error instead of an old or empty picture.
    auto pixels = m_desktop->capture_pixels(WindowTarget{m_window.window_id, m_window.bounds});
    ASSERT_FALSE(pixels.has_value());
    EXPECT_EQ(pixels.error().code, codes::capture_unavailable);
}

TEST_F(X11DesktopTest, AVanishedWindowIsUnavailable) {
    const auto id = m_window.window_id;
    // The server removes the window only after it notices that the client has gone, so the loop
    // waits up to 5 seconds for the listing to drop it.
    m_process->stop();
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
        auto windows = m_desktop->list_windows();
        ASSERT_TRUE(windows.has_value());
        if (std::none_of(windows->begin(), windows->end(), [&](const auto& w) { return w.window_id == id; })) break;
        std::this_thread::sleep_for(50ms);
    }
    // Besides the id that was valid a moment ago, this tries 0, which X reserves for "no window",
    // and a number too large for an X id, whose top three bits are zero.
    for (std::int64_t gone : {id, std::int64_t{0}, std::int64_t{0x7fffffff}}) {
        auto pixels = m_desktop->capture_pixels(WindowTarget{gone, m_window.bounds});
        ASSERT_FALSE(pixels.has_value()) << gone;
        EXPECT_EQ(pixels.error().code, codes::capture_unavailable);
        // The message has to name the id that was asked for.
        EXPECT_NE(pixels.error().message.find(std::to_string(gone)), std::string::npos) << pixels.error().message;
    }
}

} // namespace
} // namespace norvalesk::gate::computer::x11
