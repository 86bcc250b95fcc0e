/*
 * Runs work posted from any thread in batches on the GLib main loop. post() appends under the
 * mutex and schedules an idle source if none is waiting; that source calls run_pending(), which
 * takes the whole batch and runs it unlocked. close() empties the queue and makes later posts
 * return false. Separately, on_main_thread() compares the caller with the id stored by
 * mark_main_thread(), and answers false until that has been called.
 */
#include "shell/gtk/main_loop.hpp"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

namespace norvalesk::shell::gtk {

namespace {

std::atomic<std::thread::id> main_thread_id;

} // namespace

void mark_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

std::shared_ptr<MainLoopQueue> MainLoopQueue::create() { return std::shared_ptr<MainLoopQueue>(new MainLoopQueue()); }

bool MainLoopQueue::post(std::function<void()> work) {
    bool schedule = false;
    {
        std::scoped_lock lock(m_mutex);
        if (m_closed) return false;
        m_pending.push_back(std::move(work));
        // Three posts before the source fires give true, false, false here, so one source is
        // added.
        schedule = !std::exchange(m_scheduled, true);
    }
    if (schedule) {
        // The source keeps the queue alive until it has run; one source drains everything posted meanwhile.
        auto* self = new std::shared_ptr<MainLoopQueue>(shared_from_this());
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::shared_ptr<MainLoopQueue>*>(data))->run_pending();
                return G_SOURCE_REMOVE;
            },
            self, [](gpointer data) { delete static_cast<std::shared_ptr<MainLoopQueue>*>(data); });
    }
    return true;
}

void MainLoopQueue::run_pending() {
    std::deque<std::function<void()>> batch;
    {
        std::scoped_lock lock(m_mutex);
        // Reset under the same lock as the swap, so work that posts again from the batch schedules
        // a new source instead of being stranded in m_pending.
        m_scheduled = false;
        if (m_closed) return;
        batch.swap(m_pending);
    }
    for (auto& work : batch) {
        try {
            work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "[shell] posted work failed: %s\n", error.what());
        }
    }
}

void MainLoopQueue::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::scoped_lock lock(m_mutex);
        m_closed = true;
        dropped.swap(m_pending);
    }
    // Destroyed outside the lock: dropped work may post again (and be refused).
    dropped.clear();
}

} // namespace norvalesk::shell::gtk
