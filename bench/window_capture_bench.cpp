// Window listing and a 1920 x 1080 window capture through the X11 desktop backend, against a
// plain XGetImage + tjCompress2 of the same window. Needs an X screen of at least 1920 x 1080,
// for example: Xvfb :90 -screen 0 2560x1440x24 & DISPLAY=:90 build/bench/bench_window_capture
#include "gate/computer/linux/x11.hpp"
#include "gate/computer/linux/x11_desktop.hpp"

#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

using namespace norvalesk::gate::computer;
using Clock = std::chrono::steady_clock;

namespace {

// Builds a small scene on the X screen, then times three jobs on it and prints their medians:
// listing windows, capturing one window through the desktop backend, and capturing it with bare
// library calls. The scene must exist before the backend is opened, and one untimed capture
// followed by a repaint must come before the timed ones. Both capture paths read the same target
// window, which is what makes the final ratio meaningful.
constexpr int width = 1920, height = 1080, extra_windows = 20;

// Sorts the run times and takes the element at half the count, so an even count gives the upper of
// the two middle values: 50 runs pick index 25, the 26th smallest. The count must be at least 1,
// since an empty vector has no element to return.
template<typename F>
double median_ms(int runs, F&& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        body();
        // The end time is read before push_back runs, so growth of the vector is not measured.
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A client window as listing sees it without a window manager (WM_STATE set).
Window make_window(Display* display, int x, int y, int w, int h) {
    XSetWindowAttributes set{};
    set.override_redirect = x11::x_true;
    set.background_pixel = 0x404040;
    Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, w, h, 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
    Atom wm_state = XInternAtom(display, "WM_STATE", x11::x_false);
    // Xlib takes format 32 property data as an array of long, even where long has 64 bits, so
    // these must not become 32-bit integers.
    long state[2] = {1, 0};
    XChangeProperty(display, window, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
    XStoreName(display, window, "bench window");
    XMapRaised(display, window);
    return window;
}

// Gradients with noise: a JPEG workload closer to a real window than a flat colour.
void paint(Display* display, Window window) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    // The fixed seed makes each paint produce the same pixels, so both capture paths compress the
    // same picture.
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t noise = random() & 0x1f;
            // The gradients stay within 0 to 255: x = 960 gives 960 * 255 / 1920 = 127 before the
            // noise, which changes just the low five bits. Blue is a checkerboard of 64-pixel
            // squares, either 0 or 200.
            std::uint32_t r = (x * 255 / width) ^ noise, g = (y * 255 / height), b = ((x / 64 + y / 64) % 2) * 200;
            pixels[static_cast<std::size_t>(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    // XCreateImage keeps the pointer and copies nothing, so the vector must outlive the image.
    // XDestroyImage frees whatever data still points to, hence the reset before it.
    XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), width, height, 32, width * 4);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XPutImage(display, window, gc, image, 0, 0, 0, 0, width, height);
    image->data = nullptr; // owned by the vector
    XDestroyImage(image);
    XFreeGC(display, gc);
    // Waits until the server has carried out the drawing, so a capture that follows finds the
    // pixels in place.
    XSync(display, x11::x_false);
}

} // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    // XGetImage fails for a window that reaches past the screen edge, so the target has to fit
    // completely.
    if (DisplayWidth(display, 0) < width || DisplayHeight(display, 0) < height) {
        std::fprintf(stderr, "the X screen must be at least %dx%d\n", width, height);
        return 1;
    }
    for (int i = 0; i < extra_windows; ++i) make_window(display, 10 * i, 10 * i, 200, 150);
    // Created last and raised, the target lies above the small windows, which would otherwise
    // cover part of what XGetImage reads.
    Window target = make_window(display, 0, 0, width, height);
    XSync(display, x11::x_false);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    paint(display, target);

    auto desktop = x11::X11Desktop::open();
    if (!desktop) {
        std::fprintf(stderr, "%s\n", desktop.error().c_str());
        return 1;
    }
    const WindowTarget window{static_cast<std::int64_t>(target), Bounds{0, 0, width, height}};
    // This is also where a failing capture is reported, before timing starts.
    auto first = (*desktop)->capture_pixels(window); // takes the composite redirect once
    if (!first) {
        std::fprintf(stderr, "capture failed: %s\n", first.error().message.c_str());
        return 1;
    }
    paint(display, target); // the redirected pixmap starts empty

    std::size_t listed = 0;
    const double list = median_ms(50, [&] { listed = (*desktop)->list_windows()->size(); });
    std::size_t bytes = 0;
    std::uint32_t image_width = 0, image_height = 0;
    const double capture = median_ms(30, [&] {
        auto pixels = (*desktop)->capture_pixels(window);
        bytes = pixels->jpeg.size();
        image_width = pixels->image_width;
        image_height = pixels->image_height;
    });

    // Created once, outside the timed body, so compressor setup does not count against the plain
    // path.
    tjhandle handle = tjInitCompress();
    std::size_t plain_bytes = 0;
    const double plain = median_ms(30, [&] {
        XImage* image = XGetImage(display, target, 0, 0, width, height, AllPlanes, ZPixmap);
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        // With a null buffer and size 0, TurboJPEG allocates the output itself, which is why each
        // run ends in tjFree. The row pitch comes from the image because the server decides the
        // padding.
        tjCompress2(handle, reinterpret_cast<unsigned char*>(image->data), width, image->bytes_per_line, height,
                    TJPF_BGRX, &jpeg, &size, TJSAMP_420, 80, 0);
        plain_bytes = size;
        tjFree(jpeg);
        XDestroyImage(image);
    });
    tjDestroy(handle);

    std::printf("list_windows (%zu windows): median %.3f ms\n", listed, list);
    std::printf("capture_pixels %dx%d -> %ux%u JPEG, %zu bytes: median %.2f ms\n", width, height, image_width,
                image_height, bytes, capture);
    std::printf("plain XGetImage + tjCompress2 %dx%d, %zu bytes: median %.2f ms\n", width, height, plain_bytes, plain);
    // Above 1 the backend is slower: 30 ms against 20 ms prints 1.50.
    std::printf("ratio capture / plain: %.2f\n", capture / plain);
    XCloseDisplay(display);
    return 0;
}
