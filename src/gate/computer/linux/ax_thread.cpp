/*
 * Runs accessibility jobs one at a time, in posting order, on a single detached thread. The thread
 * opens the X display first, because the bus address may be read from it, then connects to the bus
 * and fulfils the promise that connected() waits on. After that it loops over the queue that
 * post() fills under the mutex.
 */
#include "gate/computer/linux/ax_thread.hpp"

#include "gate/computer/linux/ax_bus.hpp"
#include "gate/computer/linux/ax_x11_windows.hpp"
#include "support/thread_name.hpp"

namespace norvalesk::gate::computer::ax {

AtspiThread& AtspiThread::instance() {
    // Deliberately leaked: the detached thread may be inside a call while the process exits.
    static AtspiThread* thread = new AtspiThread();
    return *thread;
}

// The thread member is declared last, so the mutex, queue and promise that run() uses exist before
// it starts.
AtspiThread::AtspiThread() : m_connected(m_connected_promise.get_future().share()), m_thread([this] { run(); }) {
    m_thread.detach();
}

bool AtspiThread::connected() { return m_connected.get(); }

void AtspiThread::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void AtspiThread::run() {
    support::set_thread_name("atspi");
    m_windows = XWindows::open();
    m_bus = AtspiBus::connect(m_windows ? m_windows->accessibility_bus_address() : std::nullopt);
    const bool connected = m_bus != nullptr;
    m_connected_promise.set_value(connected);
    if (!connected) return; // callers get their fallback; no job is ever posted

    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_jobs.empty(); });
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The lock is released by now, so post() does not wait for a running job.
        m_bus->begin();
        job();
    }
}

} // namespace norvalesk::gate::computer::ax
