#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace norvalesk::shell {

// The shell's asynchronous runtime: tasks on a few worker threads, slow blocking work on a
// separate pool that grows as needed, so a waiting probe never starves the tasks.
class Runtime {
public:
    explicit Runtime(unsigned task_threads = 2);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    void spawn(std::function<void()> task);

    template<typename F>
    auto spawn_blocking(F&& work) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto job = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
        auto future = job->get_future();
        start_blocking([job] { (*job)(); });
        return future;
    }

private:
    void start_blocking(std::function<void()> job);
    void run_worker();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::vector<std::jthread> m_workers;
};

} // namespace norvalesk::shell
