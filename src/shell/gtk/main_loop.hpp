#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace norvalesk::shell::gtk {

// Hands work from any thread to the GLib default main loop, in the order it was posted.
// After close() new work is dropped, so nothing runs against a shell that has shut down.
class MainLoopQueue : public std::enable_shared_from_this<MainLoopQueue> {
public:
    static std::shared_ptr<MainLoopQueue> create();

    // Any thread; false when the queue is closed (the work is then dropped).
    bool post(std::function<void()> work);
    // Main thread: drops the pending work and refuses later work.
    void close();

private:
    MainLoopQueue() = default;
    void run_pending();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_pending;
    bool m_scheduled = false;
    bool m_closed = false;
};

// Records the calling thread as the GTK main thread.
void mark_main_thread();
[[nodiscard]] bool on_main_thread();

} // namespace norvalesk::shell::gtk
