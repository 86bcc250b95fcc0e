#pragma once

#include "support/result.hpp"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace norvalesk::support {

// A mutex that marks itself broken when a holder leaves its scope by an exception, so the
// half-changed state behind it is never used again. Once broken, every later acquisition
// takes the mutex, sees the mark, releases it again and fails.
class GuardedMutex {
public:
    // Holds the mutex until destroyed; an exception unwinding past it breaks the mutex.
    class Hold {
    public:
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&&) = delete;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

    private:
        friend class GuardedMutex;
        explicit Hold(GuardedMutex& owner);

        GuardedMutex* m_owner;
        int m_exceptions_at_entry;
    };

    GuardedMutex() = default;
    GuardedMutex(const GuardedMutex&) = delete;
    GuardedMutex& operator=(const GuardedMutex&) = delete;

    // The hold, or `unavailable_text` when the mutex is broken.
    [[nodiscard]] Result<Hold> acquire(std::string_view unavailable_text);
    [[nodiscard]] bool is_broken() const { return m_broken.load(std::memory_order_acquire); }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_broken = false;
};

// A value reachable only through a GuardedMutex.
template<typename T>
class Guarded {
public:
    class Access {
    public:
        T& operator*() const { return *m_value; }
        T* operator->() const { return m_value; }

    private:
        friend class Guarded;
        Access(GuardedMutex::Hold hold, T& value) : m_hold(std::move(hold)), m_value(&value) {}

        GuardedMutex::Hold m_hold;
        T* m_value;
    };

    template<typename... Args>
    explicit Guarded(Args&&... args) : m_value(std::forward<Args>(args)...) {}

    [[nodiscard]] Result<Access> lock(std::string_view unavailable_text) {
        auto hold = NV_TRY(m_mutex.acquire(unavailable_text));
        return Access(std::move(hold), m_value);
    }
    [[nodiscard]] bool is_broken() const { return m_mutex.is_broken(); }

private:
    GuardedMutex m_mutex;
    T m_value;
};

} // namespace norvalesk::support
