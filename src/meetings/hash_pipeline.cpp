/*
 * Hashes bytes on a worker through a ring of four slots. The feeder fills the head slot without
 * the lock, submit queues it, and the worker takes slots from the tail, so bytes are hashed in the
 * order fed. Calls to feed and drain must not overlap, and the hash may be read after drain.
 */
#include "meetings/hash_pipeline.hpp"

#include "support/thread_name.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace norvalesk::meetings {

HashPipeline::HashPipeline(Sha256Stream& hash) : m_hash(hash) {
    try {
        for (auto& slot : m_slots) slot.resize(slot_bytes);
        // Started after the slots are allocated, so a joinable worker implies usable buffers.
        m_worker = std::thread([this] { work(); });
    } catch (const std::exception&) {
        // Without memory or a thread the hash is simply computed inline.
    }
}

HashPipeline::~HashPipeline() {
    if (!m_worker.joinable()) return;
    {
        std::scoped_lock lock(m_mutex);
        // The worker still hashes slots already queued, but a partly filled slot that was not
        // drained is dropped.
        m_stop = true;
    }
    m_work_ready.notify_all();
    m_worker.join();
}

void HashPipeline::feed(std::span<const char> bytes) {
    if (!m_worker.joinable()) {
        m_hash.update(bytes);
        return;
    }
    while (!bytes.empty()) {
        const auto take = std::min(bytes.size(), slot_bytes - m_fill);
        std::memcpy(m_slots[m_head].data() + m_fill, bytes.data(), take);
        m_fill += take;
        bytes = bytes.subspan(take);
        if (m_fill == slot_bytes) submit();
    }
}

void HashPipeline::drain() {
    if (!m_worker.joinable()) return;
    submit();
    std::unique_lock lock(m_mutex);
    m_slot_free.wait(lock, [&] { return m_queued == 0; });
}

void HashPipeline::submit() {
    // Nothing is pending when drain follows a slot that was just filled and submitted.
    if (m_fill == 0) return;
    std::unique_lock lock(m_mutex);
    m_lengths[m_head] = std::exchange(m_fill, 0);
    m_head = (m_head + 1) % slot_count;
    ++m_queued;
    m_work_ready.notify_one();
    // The next slot is the feeder's only once the worker has let go of it.
    m_slot_free.wait(lock, [&] { return m_queued < slot_count; });
}

void HashPipeline::work() {
    support::set_thread_name("meeting-model-hash");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work_ready.wait(lock, [&] { return m_queued > 0 || m_stop; });
        if (m_queued == 0) return;
        const auto slot = m_tail;
        // The slot stays counted in m_queued while unlocked, which keeps the feeder from
        // overwriting it during the hash.
        lock.unlock();
        m_hash.update({m_slots[slot].data(), m_lengths[slot]});
        lock.lock();
        m_tail = (m_tail + 1) % slot_count;
        --m_queued;
        m_slot_free.notify_all();
    }
}

} // namespace norvalesk::meetings
