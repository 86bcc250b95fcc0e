// The focus check that runs before every batch of typed keys: what it costs while the element
// found last keeps focus (the role and state read afresh, so an entry that turns into a password
// field is caught), and what a first search costs (the application's cache, else a walk), on
// the GTK fixture's small form and on its form with 4,200 labels above a focused password
// entry; and, beside them, what a coordinate action's hit test at the entry costs. Prints the
// median milliseconds of each. Runs inside scripts/test-env --wm --dbus:
//   scripts/test-env --wm --dbus -- build/bench/bench_focus_check [ROUNDS]
#include "accessible_desktop.hpp"
#include "median_time.hpp"

#include "gate/computer/linux/ax_atspi_accessibility.hpp"
#include "gate/computer/linux/x11_desktop.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace norvalesk::gate::computer;
using Clock = std::chrono::steady_clock;
using norvalesk::bench::median_ms;

int rounds = 41;

struct Window {
    pid_t pid = -1;
    std::int64_t id = 0;
    std::vector<CapturedElement> tree;
};

std::optional<Window> open_window(const std::string& form, norvalesk::bench::AccessibleDesktop& opened) {
    Window window;
    const std::string title = "Foco " + form;
    const auto state = std::filesystem::temp_directory_path() / ("bench-focus-" + std::to_string(getpid()) + form);
    auto started = norvalesk::bench::start_window(
        {NORVALESK_GTK_FIXTURE, state.string(), title, form}, opened, 2000, std::chrono::seconds(60),
        [&](std::vector<CapturedElement>& tree) {
            if (std::none_of(tree.begin(), tree.end(), [](const auto& e) { return e.secure; })) return false;
            window.tree = std::move(tree);
            return true;
        });
    if (!started) return std::nullopt;
    window.pid = started->pid;
    window.id = started->id;
    return window;
}


const char* where_name(KeyboardFocus::Where where) {
    switch (where) {
    case KeyboardFocus::Where::Target: return "target";
    case KeyboardFocus::Where::Elsewhere: return "elsewhere";
    case KeyboardFocus::Where::Unknown: return "unknown";
    case KeyboardFocus::Where::TargetGone: return "gone";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) rounds = std::max(1, std::atoi(argv[1]));
    auto opened = norvalesk::bench::open_accessible_desktop();
    if (!opened) return 1;
    std::printf("%-28s %-26s %13s %9s %13s\n", "window", "focus found", "per batch ms", "first ms", "point hit ms");
    bool found_all = true;
    for (const std::string form : {"small", "deep"}) {
        auto window = open_window(form == "small" ? "" : form, *opened);
        if (!window) {
            std::fprintf(stderr, "the %s window never showed its tree\n", form.c_str());
            return 1;
        }
        // The small form's entry takes focus; the deep form's password entry already has it.
        const auto entry = std::find_if(window->tree.begin(), window->tree.end(),
                                        [&](const auto& e) { return form == "small" ? e.role == "AXTextField" : e.secure; });
        if (form == "small" && entry != window->tree.end()) opened->ax->focus(entry->handle);
        // Two references to the window: alternating them makes every check a first search.
        const auto first = window->tree.front().handle;
        auto again = opened->ax->capture(window->id, window->pid, 1);
        const auto second = again && !again->empty() ? again->front().handle : first;
        KeyboardFocus seen;
        for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until; ) {
            seen = opened->ax->keyboard_focus(first);
            if (seen.where == KeyboardFocus::Where::Target) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        found_all = found_all && seen.where == KeyboardFocus::Where::Target;
        const double per_batch = median_ms(rounds, [&] { seen = opened->ax->keyboard_focus(first); });
        bool flip = false;
        const double first_search = median_ms(rounds, [&] {
            flip = !flip;
            (void)opened->ax->keyboard_focus(flip ? second : first);
        });
        // What a coordinate action asks of the point before posting: the element there and its
        // application.
        const ElementFrame aim = entry != window->tree.end() ? entry->frame : ElementFrame{};
        const double point_hit = median_ms(rounds, [&] {
            auto hit = opened->ax->element_at(aim.x + aim.width / 2, aim.y + aim.height / 2);
            if (!hit) return;
            (void)opened->ax->process_of(hit->handle);
            opened->ax->forget({hit->handle});
        });
        const std::string label = form == "small" ? "small form (entry)" : "4,200 labels above password";
        std::printf("%-28s %-26s %13.2f %9.2f %13.2f\n", label.c_str(),
                    (std::string(where_name(seen.where)) + " " + seen.role).c_str(), per_batch, first_search, point_hit);
        kill(window->pid, SIGTERM);
        waitpid(window->pid, nullptr, 0);
    }
    return found_all ? 0 : 1;
}
