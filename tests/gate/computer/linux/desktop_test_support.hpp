#pragma once

#include "gate/computer/desktop_accessibility.hpp"
#include "gate/computer/effect_backend.hpp"
#include "support/json.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace norvalesk::gate::computer::testing {

using namespace std::chrono_literals;

// The accessibility side of the backend, scripted: live frames per handle, what has focus,
// what a field holds; it records the handles it was asked to focus.
class FakeDesktopAccessibility : public DesktopAccessibility {
public:
    bool trusted() override { return true; }
    Outcome<std::vector<CapturedElement>> capture(std::int64_t, std::int32_t, std::size_t) override {
        return std::vector<CapturedElement>{};
    }
    void forget(const std::vector<std::int64_t>&) override {}
    Outcome<ElementFrame> frame_of(std::int64_t handle) override {
        if (auto it = frames.find(handle); it != frames.end()) return it->second;
        return refuse(codes::unknown_ref, "O element_ref não está mais registrado nesta sessão.");
    }
    Outcome<ElementFrame> window_frame(std::int64_t, std::int32_t) override { return refuse(codes::target_gone, "-"); }
    Outcome<PointHit> element_at(double, double) override { return refuse(codes::target_gone, "-"); }
    std::optional<std::int32_t> process_of(std::int64_t) override { return std::nullopt; }

    void focus(std::int64_t handle) override { focused_handles.push_back(handle); }
    std::optional<FocusedState> focused_state() override { return focused; }
    KeyboardFocus keyboard_focus(std::int64_t) override {
        ++focus_checks;
        if (focus_checks <= keyboard_script.size()) return keyboard_script[focus_checks - 1];
        return keyboard;
    }
    std::optional<std::string> read_value(std::int64_t handle) override {
        if (auto it = values.find(handle); it != values.end()) return it->second;
        return std::nullopt;
    }

    std::map<std::int64_t, ElementFrame> frames;
    std::optional<FocusedState> focused;
    // The target holds focus unless a test says otherwise; the script answers the first checks.
    KeyboardFocus keyboard{KeyboardFocus::Where::Target, false, "AXTextField"};
    std::vector<KeyboardFocus> keyboard_script;
    std::size_t focus_checks = 0;
    std::map<std::int64_t, std::string> values;
    std::vector<std::int64_t> focused_handles;
};

// Polls until the check holds or the wait ends; the last check decides.
inline bool eventually(const std::function<bool()>& check, std::chrono::milliseconds wait = 5000ms) {
    for (auto until = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < until;) {
        if (check()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return check();
}

inline std::filesystem::path run_folder() {
    const char* run = std::getenv("NORVALESK_TEST_RUN");
    return run ? std::filesystem::path(run) : std::filesystem::temp_directory_path();
}

// The GTK fixture, whose state file says what input reached it; the file goes with it.
class FixtureProcess {
public:
    FixtureProcess(std::string title, std::filesystem::path state_file)
        : m_title(std::move(title)), m_state_file(std::move(state_file)) {
        m_pid = fork();
        if (m_pid == 0) {
            execl(NORVALESK_GTK_FIXTURE, NORVALESK_GTK_FIXTURE, m_state_file.c_str(), m_title.c_str(), nullptr);
            _exit(127);
        }
    }
    ~FixtureProcess() {
        stop();
        std::error_code ignored;
        std::filesystem::remove(m_state_file, ignored);
    }
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;

    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            kill(m_pid, SIGCONT); // a stopped fixture takes its SIGTERM only once continued
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    pid_t pid() const { return m_pid; }

    // The fixture's window once it is listed and viewable, from anything that lists windows.
    template <typename Desktop>
    std::optional<WindowInfo> await_window(Desktop& backend) {
        std::optional<WindowInfo> found;
        eventually(
            [&] {
                auto windows = backend.list_windows();
                if (!windows) return false;
                for (const auto& window : *windows)
                    if (window.pid == m_pid && window.available) found = window;
                return found.has_value();
            },
            15000ms);
        return found;
    }

    Json state() const { return read_state(m_state_file); }

    static Json read_state(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return Json::parse(text.str(), nullptr, false);
    }

private:
    std::string m_title;
    std::filesystem::path m_state_file;
    pid_t m_pid = -1;
};

// The fixture's layout inside its client area (360 × 260, 12 px border, 6 px spacing, 34 px rows).
inline ElementFrame entry_frame(const WindowInfo& window) {
    return {window.bounds.x + 12, window.bounds.y + 12, 336, 34};
}
inline ElementFrame button_frame(const WindowInfo& window) {
    return {window.bounds.x + 12, window.bounds.y + 92, 336, 34};
}

} // namespace norvalesk::gate::computer::testing
