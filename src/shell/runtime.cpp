/*
 * Runs queued tasks on a fixed set of worker threads and gives each blocking job a detached
 * thread. spawn and the workers share the queue and the stop flag under one mutex, with a
 * condition variable to wake sleepers.
 */
#include "shell/runtime.hpp"

#include "support/thread_name.hpp"

#include <cstdio>
#include <exception>

namespace norvalesk::shell {

Runtime::Runtime(unsigned task_threads) {
    for (unsigned i = 0; i < task_threads; ++i)
        m_workers.emplace_back([this, i] {
            support::set_thread_name("shell-task-" + std::to_string(i));
            run_worker();
        });
}

Runtime::~Runtime() {
    {
        std::scoped_lock lock(m_mutex);
        // Set under the mutex, or a worker between its test and its sleep could miss the wake-up.
        m_stopping = true;
    }
    m_wake.notify_all();
}

void Runtime::spawn(std::function<void()> task) {
    {
        std::scoped_lock lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void Runtime::run_worker() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // Tested before the queue: tasks still waiting at shutdown are dropped.
            if (m_stopping) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        try {
            // Run without the lock, so a task may itself call spawn.
            task();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "[shell] task failed: %s\n", error.what());
        }
    }
}

void Runtime::start_blocking(std::function<void()> job) {
    // Blocking jobs may wait for seconds (probes, prompts): each gets a thread of its own.
    std::thread([job = std::move(job)] {
        support::set_thread_name("shell-blocking");
        job();
    }).detach();
}

} // namespace norvalesk::shell
