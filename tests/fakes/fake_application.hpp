/*
 * Implements the shell's window and application interfaces in memory, so that command handlers can
 * run without a display and a test can inspect what they did. Handlers go through the overridden
 * methods, while the test sets the failure flags and reads the public fields directly. Work given
 * to post() waits until the test calls drain_main_loop(). An invocation built by make_invocation()
 * carries a reply that writes into a CapturedAnswer, which the test reads with get().
 */
#pragma once

#include "config/context.hpp"
#include "shell/application.hpp"
#include "shell/invocation.hpp"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace norvalesk::testing {

// Most getters answer straight from the creation options. The rest derive from the few fields that
// the action methods change.
class FakeWindow : public shell::Window {
public:
    explicit FakeWindow(shell::WindowOptions options) : options(std::move(options)) {}

    std::string label() const override { return options.label; }
    std::string title() const override { return options.title; }
    std::string url() const override { return "norvalesk://localhost/" + options.page; }
    shell::Size inner_size() const override { return options.inner_size; }
    shell::Size outer_size() const override { return options.inner_size; }
    shell::Position inner_position() const override { return options.position.value_or(shell::Position{}); }
    shell::Position outer_position() const override { return inner_position(); }
    double scale_factor() const override { return 1.0; }
    // Stays true after the first set_focus(); focusing another window does not clear it.
    bool is_focused() const override { return focus_requests > 0; }
    bool is_visible() const override { return !closed; }
    bool is_maximized() const override { return maximized; }
    bool is_minimized() const override { return false; }
    bool is_decorated() const override { return options.decorations; }
    bool is_resizable() const override { return options.resizable; }
    bool is_always_on_top() const override { return options.always_on_top; }

    Status set_focus() override {
        ++focus_requests;
        return {};
    }
    Status close() override {
        // A refusal leaves `closed` false, so the window stays visible and can still be looked up.
        if (refuse_close) return failure("the window refused to close");
        closed = true;
        return {};
    }
    Status start_dragging() override {
        ++drags;
        return {};
    }
    Status toggle_maximize() override {
        maximized = !maximized;
        return {};
    }

    shell::WindowOptions options;
    int focus_requests = 0;
    int drags = 0;
    bool closed = false;
    bool maximized = false;
    bool refuse_close = false;
};

// An application without a display: windows are records, the main loop is a queue that
// the test drains, tasks run on a real runtime.
class FakeApplication : public shell::Application {
public:
    explicit FakeApplication(config::AppContext context = {}) : m_context(std::move(context)) {}

    const config::AppContext& context() const override { return m_context; }
    const std::filesystem::path& app_data_dir() const override { return data_dir; }

    std::shared_ptr<shell::Window> window(std::string_view label) override {
        auto it = windows.find(std::string(label));
        // A closed window keeps its entry in the map but is reported here as absent; fake_window()
        // still returns it for inspection.
        if (it == windows.end() || it->second->closed) return nullptr;
        return it->second;
    }
    std::vector<std::string> window_labels() override {
        std::vector<std::string> labels;
        // Labels come in the map's sorted order: creating "b" and then "a" yields "a", "b" here,
        // while `created` holds "b", "a".
        for (const auto& [label, window] : windows)
            if (!window->closed) labels.push_back(label);
        return labels;
    }
    Result<std::shared_ptr<shell::Window>> create_window(const shell::WindowOptions& options) override {
        if (fail_window_creation) return failure("no display");
        auto window = std::make_shared<FakeWindow>(options);
        // A reused label replaces the earlier record, even an open one, and `created` gains a
        // second entry for it.
        windows[options.label] = window;
        created.push_back(options.label);
        return window;
    }
    Status set_menu(const shell::Menu& value) override {
        if (fail_menu) return failure("menu refused");
        menu = value;
        return {};
    }
    void emit(std::string_view event, OrderedJson payload) override {
        // The lock covers only the append. Reading `events` directly takes no lock, so a test must
        // first know that no task is still emitting.
        std::scoped_lock lock(m_mutex);
        events.emplace_back(std::string(event), std::move(payload));
    }
    void post(std::function<void()> work) override {
        std::scoped_lock lock(m_mutex);
        m_posted.push_back(std::move(work));
    }
    shell::Runtime& runtime() override { return m_runtime; }
    std::string asset_url(const std::filesystem::path& file) const override { return "http://127.0.0.1:1/t/" + file.string(); }
    Status restart() override {
        ++restarts;
        return {};
    }
    void exit(int) override {}

    // Runs what was posted to the main loop so far; returns how many ran.
    int drain_main_loop() {
        std::deque<std::function<void()>> work;
        {
            std::scoped_lock lock(m_mutex);
            // Swapping the queue out lets the items run without the lock, so they may call post()
            // or emit(), which take the same non-recursive mutex. Work posted by an item waits for
            // the next drain and is not counted in this one.
            work.swap(m_posted);
        }
        for (auto& item : work) item();
        return static_cast<int>(work.size());
    }

    // The count() check keeps operator[] from inserting a null window for an unknown label, which
    // window() and window_labels() would then dereference.
    std::shared_ptr<FakeWindow> fake_window(const std::string& label) { return windows.count(label) ? windows[label] : nullptr; }

    std::filesystem::path data_dir = "/tmp/norvalesk-fake-app";
    std::map<std::string, std::shared_ptr<FakeWindow>> windows;
    std::vector<std::string> created;
    std::optional<shell::Menu> menu;
    // What was emitted, in the key order the payload was given in.
    std::vector<std::pair<std::string, OrderedJson>> events;
    int restarts = 0;
    bool fail_window_creation = false;
    bool fail_menu = false;

private:
    config::AppContext m_context;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_posted;
    // Declared last, so it is destroyed first, while the mutex and queue above still exist.
    shell::Runtime m_runtime{1};
};

// Invokes and captures the one answer.
struct CapturedAnswer {
    // Held by shared pointer so that a reply can still write after this object is gone; copies of
    // this object share one slot.
    std::shared_ptr<std::optional<shell::Answer>> slot = std::make_shared<std::optional<shell::Answer>>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();

    shell::Reply reply() {
        // The callback owns its own references to the slot and mutex. A second answer would
        // overwrite the first.
        return shell::Reply([slot = slot, mutex = mutex](shell::Answer answer) {
            std::scoped_lock lock(*mutex);
            *slot = std::move(answer);
        });
    }
    // Returns a copy made under the lock, empty until an answer arrives; it does not wait for one.
    std::optional<shell::Answer> get() const {
        std::scoped_lock lock(*mutex);
        return *slot;
    }
};

inline shell::Invocation make_invocation(std::string command, Json args, CapturedAnswer& answer,
                                         std::string window = "main") {
    return shell::Invocation{std::move(command), std::move(args), std::move(window), answer.reply()};
}

} // namespace norvalesk::testing
