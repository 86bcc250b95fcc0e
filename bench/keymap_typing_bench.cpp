// What typing costs the rest of the desktop: the window manager's CPU while a 200-character
// Portuguese text with accents is typed into the GTK fixture, and how long activating another
// window takes right after. Every keyboard remapping wakes every client, so both figures grow
// with the number of remappings.
//   scripts/test-env --wm -- build/bench/bench_keymap_typing [runs] [text]
#include "gate/computer/desktop_accessibility.hpp"
#include "gate/computer/linux/linux_backend.hpp"
#include "gate/computer/linux/window_activation.hpp"
#include "gate/computer/linux/x11_connection.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace norvalesk::gate::computer;
using namespace std::chrono_literals;

// Typing needs no accessibility here: the fixture's entry has focus once its window is active.
class NoAccessibility final : public DesktopAccessibility {
public:
    bool trusted() override { return true; }
    // Succeeds with no elements instead of failing, unlike the frame and hit lookups below, which
    // refuse.
    Outcome<std::vector<CapturedElement>> capture(std::int64_t, std::int32_t, std::size_t) override {
        return std::vector<CapturedElement>{};
    }
    void forget(const std::vector<std::int64_t>&) override {}
    Outcome<ElementFrame> frame_of(std::int64_t) override { return refuse(codes::unknown_ref, "-"); }
    Outcome<ElementFrame> window_frame(std::int64_t, std::int32_t) override { return refuse(codes::target_gone, "-"); }
    Outcome<PointHit> element_at(double, double) override { return refuse(codes::target_gone, "-"); }
    std::optional<std::int32_t> process_of(std::int64_t) override { return std::nullopt; }
    void focus(std::int64_t) override {}
    std::optional<FocusedState> focused_state() override { return std::nullopt; }
    KeyboardFocus keyboard_focus(std::int64_t) override { return {}; }
    std::optional<std::string> read_value(std::int64_t) override { return std::nullopt; }
};

// Returns at once with the child's pid. The window comes up later, which is what await_window
// waits for.
pid_t start_fixture(const std::string& title, const std::string& state) {
    pid_t pid = fork();
    if (pid == 0) {
        execl(NORVALESK_GTK_FIXTURE, NORVALESK_GTK_FIXTURE, state.c_str(), title.c_str(), nullptr);
        // Reached only when the exec fails. _exit leaves without running the parent's exit
        // handlers or flushing its copied output buffers.
        _exit(127);
    }
    return pid;
}

// Polls every 50 ms for up to 15 seconds and takes the first available window of that pid. A
// listing that fails is simply tried again.
std::optional<WindowInfo> await_window(EffectBackend& backend, pid_t pid) {
    for (auto until = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < until;) {
        if (auto windows = backend.list_windows())
            for (const auto& window : *windows)
                if (window.pid == pid && window.available) return window;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

// utime + stime of a process, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The command name stands in parentheses and may itself hold spaces or a closing parenthesis,
    // so fields are counted from the last one.
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    // Skips the parenthesis and the space after it, so the first word read is field 3.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // index carries the field number as proc numbers it: 14 is utime and 15 is stime, where
    // reading stops.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    // Both counts are in clock ticks: 150 + 50 ticks at 100 per second give 2.0 s. Differences
    // smaller than a tick do not show.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const char* wm = std::getenv("NORVALESK_TEST_WM_PID");
    // The window manager is a process this program did not start, so its pid has to come from the
    // environment. Without it there is no CPU time to read, and the exit status is 2.
    if (!wm) {
        std::fputs("bench_keymap_typing: run it inside scripts/test-env --wm\n", stderr);
        return 2;
    }
    const pid_t wm_pid = std::atoi(wm);
    auto backend = x11::LinuxBackend::open(std::make_shared<NoAccessibility>());
    if (!backend) {
        std::fprintf(stderr, "bench_keymap_typing: %s\n", backend.error().c_str());
        return 1;
    }
    // A connection apart from the backend's, used to watch for focus reaching the second window.
    auto watcher = x11::Connection::open({});
    if (!watcher) {
        std::fprintf(stderr, "bench_keymap_typing: %s\n", watcher.error().c_str());
        return 1;
    }
    const std::string folder = std::getenv("NORVALESK_TEST_RUN") ? std::getenv("NORVALESK_TEST_RUN") : "/tmp";
    // Both fixtures start before either is awaited, so they come up side by side. Each has its own
    // state file.
    pid_t typed_into = start_fixture("Digitação", folder + "/keymap-typed.json");
    pid_t other = start_fixture("Outra janela", folder + "/keymap-other.json");
    auto target = await_window(**backend, typed_into);
    auto second = await_window(**backend, other);
    if (!target || !second) {
        std::fputs("bench_keymap_typing: the fixture windows never appeared\n", stderr);
        return 1;
    }

    // 200 characters: accents the US keymap lacks, capitals, digits and punctuation.
    const std::string text = argc > 2 ? std::string(argv[2]) :
        "Ação de indenização nº 0012345-67.2026: o réu não compareceu à audiência; é preciso "
        "notificá-lo até sexta. Petição inicial, procuração e cópias já estão prontas. Prazo final: 22/12.";
    // The size is in bytes: an accented letter takes two in UTF-8, so the default text counts more
    // bytes than characters.
    std::printf("keymap typing: %zu bytes of text, %d runs\n", text.size(), runs);
    for (int run = 1; run <= runs; ++run) {
        (void)(*backend)->raise_window(target->window_id, *target->pid);
        // Lets the window manager finish with this activation before its CPU time is sampled, so
        // that work is not counted as typing.
        std::this_thread::sleep_for(300ms);
        const double wm_before = cpu_seconds(wm_pid);
        const auto started = std::chrono::steady_clock::now();
        // Of the target, only the window id is filled in. Keys go to whatever has focus there,
        // which is the fixture's entry.
        auto typed = (*backend)->type_text(ElementTarget{{}, 0, target->window_id}, text, ActionInterrupt::never());
        const auto typing = std::chrono::steady_clock::now() - started;
        // Read as soon as type_text returns, so work the window manager still has queued is left
        // out here and can instead delay the activation timed below.
        const double wm_typing = cpu_seconds(wm_pid) - wm_before;
        // A failed run prints no figures and skips the activation. The next run starts by raising
        // the target again.
        if (!typed) {
            std::fprintf(stderr, "run %d: typing failed: %s\n", run, typed.error().message.c_str());
            continue;
        }
        // The clock starts before the request, so the figure covers raise_window itself and the
        // wait for focus to arrive.
        const auto asked = std::chrono::steady_clock::now();
        auto raised = (*backend)->raise_window(second->window_id, *second->pid);
        // Waits at most 30 seconds. If focus has not arrived by then, the line still prints the
        // time spent, marked as not activated.
        const bool focused = x11::await_focus_inside(**watcher, second->window_id, 30s);
        const auto activation = std::chrono::steady_clock::now() - asked;
        std::printf("run %d: typing %.0f ms, window manager CPU %.2f s, activation after %.0f ms%s\n", run,
                    std::chrono::duration<double, std::milli>(typing).count(), wm_typing,
                    std::chrono::duration<double, std::milli>(activation).count(), raised && focused ? "" : " (not activated)");
        // Gives the desktop time to settle, so the tail of this activation does not run into the
        // next run's sample.
        std::this_thread::sleep_for(500ms);
    }
    for (pid_t pid : {typed_into, other}) {
        // SIGTERM goes out first and waitpid then reaps the child, so no fixture outlives the
        // benchmark.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return 0;
}
