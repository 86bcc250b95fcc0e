// What the checks of computer use's X11 side cost: per click, the pixel checks made under the
// server grab the events go out in (on a monitor, the granted window on top, no window of
// another client there); per typing batch, the grab trials of its keys (core and XInput 2 on
// every window from the focus up: core ones before every batch, XInput 2 ones before the first)
// and the focus owner; per capture, the walk for other clients' windows. A granted window with
// 40 children of its own and one of another client.
//   scripts/test-env --wm -- build/bench/bench_computer_checks [rounds]
#include "gate/computer/linux/key_grabs.hpp"
#include "gate/computer/linux/monitors.hpp"
#include "gate/computer/linux/pointer_target.hpp"
#include "gate/computer/linux/window_activation.hpp"
#include "gate/computer/linux/window_owners.hpp"
#include "gate/computer/linux/x11.hpp"
#include "gate/computer/linux/x11_connection.hpp"
#include "gate/computer/linux/x11_stacking.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace norvalesk::gate::computer;
using Clock = std::chrono::steady_clock;

Window unmanaged(Display* display, Window parent, int x, int y, int width, int height) {
    XSetWindowAttributes set{};
    set.override_redirect = x11::x_true;
    Window made = XCreateWindow(display, parent, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &set);
    XMapWindow(display, made);
    return made;
}

// Median and 95th percentile of `rounds` runs of `work`, in microseconds.
void measure(const char* what, int rounds, const std::function<void()>& work) {
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf("  %-58s median %8.1f us   p95 %8.1f us\n", what, micros[micros.size() / 2],
                micros[micros.size() * 95 / 100]);
}

// The keys a batch of 16 characters of Portuguese text presses, with Shift for the capitals.
std::vector<input::PressedKey> batch_keys(Display* display, const std::string& text) {
    std::vector<input::PressedKey> keys;
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    for (char c : text) {
        const bool upper = c >= 'A' && c <= 'Z';
        const KeySym keysym = upper ? static_cast<KeySym>(c - 'A' + 'a') : static_cast<KeySym>(c == ' ' ? XK_space : c);
        if (upper) keys.push_back({static_cast<std::uint8_t>(shift), 0, XK_Shift_L});
        keys.push_back({static_cast<std::uint8_t>(XKeysymToKeycode(display, keysym)), upper ? ShiftMask : 0u,
                        static_cast<std::uint32_t>(keysym)});
    }
    return keys;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(20, std::atoi(argv[1])) : 500;
    auto opened = x11::Connection::open({});
    if (!opened) {
        std::fprintf(stderr, "bench_computer_checks: %s\n", opened.error().c_str());
        return 1;
    }
    x11::Connection& connection = **opened;
    Display* granted = XOpenDisplay(nullptr);
    Display* other = XOpenDisplay(nullptr);
    if (!granted || !other) return 1;
    const Window top = unmanaged(granted, DefaultRootWindow(granted), 100, 100, 600, 400);
    for (int i = 0; i < 40; ++i) unmanaged(granted, top, 10 + (i % 8) * 70, 10 + (i / 8) * 70, 60, 60);
    unmanaged(other, top, 300, 300, 100, 60);
    // Marked as a client window, as a window manager finds an application's top-level.
    const Atom wm_state = XInternAtom(granted, "WM_STATE", x11::x_false);
    const long normal[2] = {1, 0};
    XChangeProperty(granted, top, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(normal), 2);
    XSync(granted, x11::x_false);
    XSync(other, x11::x_false);
    const auto id = static_cast<std::int64_t>(top);

    std::printf("computer-use checks, %d rounds each\n", rounds);
    std::printf(" per click (under the server grab):\n");
    measure("on a monitor (XRRGetMonitors)", rounds, [&] { (void)x11::on_a_monitor(connection, 150, 150); });
    measure("topmost client at the pixel", rounds, [&] { (void)x11::top_client_at(connection, 150, 150); });
    measure("another client's window at the pixel (3 levels)", rounds,
            [&] { (void)x11::foreign_window_at(connection, top, 115, 115); });
    measure("all of it, with the server grab taken and let go", rounds, [&] {
        x11::ServerGrab grab(connection.display());
        (void)x11::require_pointer_target(connection, id, 115, 115);
    });

    std::printf(" per typing batch of 16 characters:\n");
    input::KeyGrabs grabs(connection);
    const auto keys = batch_keys(connection.display(), "Peticao Inicial ");
    std::set<std::pair<int, unsigned>> unique;
    for (const auto& key : keys) unique.emplace(key.keycode, key.modifiers);
    const auto path = x11::focus_window(connection);
    std::printf("  (%zu keys, %zu of them different; focus %#lx)\n", keys.size(), unique.size(), path ? *path : 0ul);
    measure("grab trials of the batch's keys, core only (each batch)", rounds, [&] {
        x11::ServerGrab grab(connection.display());
        (void)grabs.held(keys, input::GrabKinds::CoreOnly);
    });
    measure("the same, core and XInput 2 (before the first batch)", std::max(20, rounds / 5), [&] {
        x11::ServerGrab grab(connection.display());
        (void)grabs.held(keys);
    });
    measure("focus window and its owner", rounds, [&] {
        auto focus = x11::focus_window(connection);
        (void)(focus && x11::client_base(connection, *focus) != x11::client_base(connection, top));
    });
    measure("another client's XEmbed plug inside (41 children)", rounds,
            [&] { (void)x11::foreign_plug(connection, top); });

    std::printf(" per capture:\n");
    measure("other clients' windows inside (41 children)", rounds, [&] { (void)x11::foreign_areas(connection, top); });

    XCloseDisplay(other);
    XCloseDisplay(granted);
    return 0;
}
