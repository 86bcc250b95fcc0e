// find_element's search over AT-SPI on generated GTK windows of a few hundred to a few thousand
// accessible nodes: the walk that reads every node one call at a time (a capture, then
// matching) over the bus daemon, against the batched search over the application's own
// connection. Prints milliseconds per search and per 500 nodes, and whether both answered the
// same elements in the same order. Runs inside scripts/test-env --wm --dbus:
//   scripts/test-env --wm --dbus -- build/bench/bench_element_search [ROUNDS]
#include "accessible_desktop.hpp"
#include "median_time.hpp"

#include "gate/computer/linux/ax_atspi_accessibility.hpp"
#include "gate/computer/linux/ax_bus.hpp"
#include "gate/computer/linux/x11_desktop.hpp"
#include "gate/computer/tool_elements.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// Caps both searches. The opening capture gets a far higher limit, so the whole tree can be
// counted.
constexpr std::size_t node_limit = 2000;
constexpr std::size_t match_limit = 40;
int rounds = 5; // the median of this many searches, each way

// nodes counts the whole tree as first captured, so it can exceed node_limit.
struct Window {
    pid_t pid = -1;
    std::int64_t id = 0;
    std::size_t nodes = 0;
};

// Compares position by position, so the same elements in another order count as different. Handles
// are left out of the comparison, and so is cut, which is only printed.
bool same(const ElementSearch& a, const ElementSearch& b) {
    if (a.truncated != b.truncated || a.matches.size() != b.matches.size()) return false;
    for (std::size_t i = 0; i < a.matches.size(); ++i) {
        const auto& x = a.matches[i];
        const auto& y = b.matches[i];
        if (x.role != y.role || x.title != y.title || x.description != y.description || !(x.frame == y.frame) ||
            x.secure != y.secure)
            return false;
    }
    return true;
}

// Gives back the handles alone. The matches keep their role, title and frame, so same() can still
// compare them afterwards.
void release(Accessibility& ax, const ElementSearch& found) {
    std::vector<std::int64_t> handles;
    for (const auto& element : found.matches) handles.push_back(element.handle);
    ax.forget(handles);
}

std::optional<Window> open_window(int rows, norvalesk::bench::AccessibleDesktop& opened) {
    Window window;
    const std::string title = "Janela de busca " + std::to_string(rows);
    auto started = norvalesk::bench::start_window(
        {NORVALESK_ELEMENT_WINDOW, std::to_string(rows), title}, opened, 100000, std::chrono::seconds(30),
        [&](const std::vector<CapturedElement>& tree) {
            // Each row holds four widgets, so 90 rows must show more than 360 nodes. A smaller
            // tree is taken as still being built: start_window forgets its handles and captures
            // again.
            if (tree.size() <= static_cast<std::size_t>(rows) * 4) return false;
            window.nodes = tree.size();
            // Answering true leaves the handles with this callback, and only the count is needed,
            // so they are forgotten here.
            norvalesk::bench::forget_all(*opened.ax, tree);
            return true;
        });
    if (!started) return std::nullopt;
    window.pid = started->pid;
    window.id = started->id;
    return window;
}


} // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so there is a time to take the
    // median of.
    if (argc > 1) rounds = std::max(1, std::atoi(argv[1]));
    auto opened = norvalesk::bench::open_accessible_desktop();
    if (!opened) return 1;
    auto& ax = opened->ax;
    const char* queries[] = {"parecer", "abrir 1", "valor do campo 5", "nada disso"};
    bool identical = true;
    std::printf("%-7s %-18s %8s %10s %10s %10s %10s  %s\n", "nodes", "query", "visited", "before ms", "after ms",
                "before/500", "after/500", "same answer");
    for (int rows : {90, 420, 600}) {
        auto window = open_window(rows, *opened);
        if (!window) {
            std::fprintf(stderr, "the window of %d rows never showed its tree\n", rows);
            return 1;
        }
        // Derived from the limit, not reported by the search: 600 rows give over 2400 nodes, so
        // visited is 2000.
        const double visited = static_cast<double>(std::min(window->nodes, node_limit));
        for (const char* query : queries) {
            // Folded once, outside the timed work, and shared by both ways.
            const auto folded = fold_text(query);
            ElementSearch before, after;
            // The flag is shared by the whole process, so it is set again ahead of each
            // measurement, for every query.
            ax::AtspiBus::direct_connections = false;
            const double old_ms = median_ms(rounds, [&] {
                // The qualified name runs the base class's search on the same object, where the
                // plain call below takes the object's own.
                before = ax->Accessibility::search(window->id, window->pid, node_limit, folded, match_limit)
                             .value_or(ElementSearch{});
                // Releasing inside the timed work keeps handles from piling up over the rounds,
                // and both times include it. The last round's matches stay in before for the
                // comparison.
                release(*ax, before);
            });
            ax::AtspiBus::direct_connections = true;
            const double new_ms = median_ms(rounds, [&] {
                after = ax->search(window->id, window->pid, node_limit, folded, match_limit).value_or(ElementSearch{});
                release(*ax, after);
            });
            const bool match = same(before, after);
            // One mismatch settles the exit status, yet the remaining queries still run and print.
            identical = identical && match;
            // The per-500 columns scale by visited: 40 ms over 2000 nodes prints as 10.
            std::printf("%-7zu %-18s %8.0f %10.1f %10.1f %10.1f %10.1f  %s (%zu refs%s%s)\n", window->nodes, query,
                        visited, old_ms, new_ms, old_ms * 500 / visited, new_ms * 500 / visited,
                        match ? "yes" : "NO", after.matches.size(), after.truncated ? ", truncated" : "",
                        after.cut ? ", cut" : "");
        }
        // The window is ended and reaped before the next size starts, so only one is open at a
        // time.
        kill(window->pid, SIGTERM);
        waitpid(window->pid, nullptr, 0);
    }
    return identical ? 0 : 1;
}
