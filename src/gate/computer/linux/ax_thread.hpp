#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace norvalesk::gate::computer::ax {

class AtspiBus;
class XWindows;

// Accessibility calls are serialised on this one thread, which owns the bus connection and
// the X display connection they need. It connects once, on first use, and lives until the
// process ends.
class AtspiThread {
public:
    static AtspiThread& instance();

    // Whether the accessibility bus was reached; waits for the first connection attempt.
    [[nodiscard]] bool connected();

    // On the thread only: the bus (present once connected) and the display (none without one).
    [[nodiscard]] AtspiBus& bus() { return *m_bus; }
    [[nodiscard]] XWindows* windows() { return m_windows.get(); }

    // Runs `job` on the thread and returns its result; `fallback` when the bus is unreachable
    // or the job did not finish within the ceiling (its result is then dropped).
    template<typename T>
    T call(std::function<T()> job, T fallback) {
        if (!connected()) return fallback;
        if (std::this_thread::get_id() == m_thread.get_id()) return job();
        auto task = std::make_shared<std::packaged_task<T()>>(std::move(job));
        auto result = task->get_future();
        post([task] { (*task)(); });
        if (result.wait_for(ceiling) != std::future_status::ready) return fallback;
        return result.get();
    }

    // Every single bus call is bounded by its own time-out; the ceiling only guards the caller
    // against a queue of slow jobs.
    static constexpr std::chrono::seconds ceiling{30};

private:
    AtspiThread();
    void post(std::function<void()> job);
    void run();

    std::unique_ptr<AtspiBus> m_bus;
    std::unique_ptr<XWindows> m_windows;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::promise<bool> m_connected_promise;
    std::shared_future<bool> m_connected;
    std::thread m_thread;
};

} // namespace norvalesk::gate::computer::ax
