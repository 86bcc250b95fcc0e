#pragma once

#include "gate/computer/linux/ax_atspi_accessibility.hpp"
#include "gate/computer/linux/x11_desktop.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace norvalesk::bench {

// The display and the accessibility layer the desktop benchmarks drive; none, after saying
// why on standard error, when either cannot be reached.
struct AccessibleDesktop {
    std::unique_ptr<gate::computer::x11::X11Desktop> desktop;
    std::shared_ptr<gate::computer::ax::AtspiAccessibility> ax;
};

inline std::optional<AccessibleDesktop> open_accessible_desktop() {
    auto desktop = gate::computer::x11::X11Desktop::open();
    if (!desktop) {
        std::fprintf(stderr, "no display: %s\n", desktop.error().c_str());
        return std::nullopt;
    }
    auto ax = gate::computer::ax::AtspiAccessibility::open();
    if (!ax->trusted()) {
        std::fprintf(stderr, "the accessibility bus was not reached\n");
        return std::nullopt;
    }
    return AccessibleDesktop{std::move(*desktop), std::move(ax)};
}

inline void forget_all(gate::computer::Accessibility& ax, const std::vector<gate::computer::CapturedElement>& tree) {
    std::vector<std::int64_t> handles;
    for (const auto& element : tree) handles.push_back(element.handle);
    ax.forget(handles);
}

// A window of a program a benchmark started.
struct StartedWindow {
    pid_t pid = -1;
    std::int64_t id = 0;
};

// Starts the program and waits, up to `wait`, for its window in the listing and for `ready` to
// take a capture of its tree (up to `node_limit` nodes; `ready` keeps the capture's handles
// when it answers true, else they are forgotten). The program is ended when that never happens.
template <typename Ready>
std::optional<StartedWindow> start_window(const std::vector<std::string>& command, AccessibleDesktop& opened,
                                          std::size_t node_limit, std::chrono::seconds wait, Ready ready) {
    StartedWindow window;
    window.pid = fork();
    if (window.pid == 0) {
        std::vector<char*> argv;
        for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    for (auto until = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < until;) {
        if (auto listed = opened.desktop->list_windows())
            for (const auto& info : *listed)
                if (info.pid == window.pid && info.available) window.id = info.window_id;
        if (window.id) {
            if (auto tree = opened.ax->capture(window.id, window.pid, node_limit)) {
                if (ready(*tree)) return window;
                forget_all(*opened.ax, *tree);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(window.pid, SIGTERM);
    waitpid(window.pid, nullptr, 0);
    return std::nullopt;
}

} // namespace norvalesk::bench
