#pragma once

#include "meetings/sha256_stream.hpp"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace norvalesk::meetings {

// Hashes a download on a second thread, so the receiving thread only reads and writes. Bytes
// are batched into a few 1 MiB slots; a feeder that gets ahead waits for a free slot.
class HashPipeline {
public:
    explicit HashPipeline(Sha256Stream& hash);
    ~HashPipeline();
    HashPipeline(const HashPipeline&) = delete;
    HashPipeline& operator=(const HashPipeline&) = delete;

    void feed(std::span<const char> bytes);
    // Returns once every byte fed so far is in the hash.
    void drain();

private:
    static constexpr std::size_t slot_bytes = 1 << 20;
    static constexpr std::size_t slot_count = 4;

    void submit();
    void work();

    Sha256Stream& m_hash;
    std::array<std::vector<char>, slot_count> m_slots;
    std::array<std::size_t, slot_count> m_lengths{};
    std::size_t m_fill = 0; // bytes in the feeder's slot, m_slots[m_head]
    std::size_t m_head = 0;
    std::size_t m_tail = 0;   // oldest slot queued for the worker
    std::size_t m_queued = 0; // slots queued or being hashed
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_work_ready;
    std::condition_variable m_slot_free;
    std::thread m_worker; // not joinable: hashing happens in feed()
};

} // namespace norvalesk::meetings
