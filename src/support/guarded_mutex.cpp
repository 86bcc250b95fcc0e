/*
 * Locks a mutex through a movable hold and marks it broken when the hold dies during a new
 * exception.
 */
#include "support/guarded_mutex.hpp"

#include <exception>

namespace norvalesk::support {

// The count is kept so that a hold taken in a destructor during unwinding does not by itself break
// the mutex.
GuardedMutex::Hold::Hold(GuardedMutex& owner) : m_owner(&owner), m_exceptions_at_entry(std::uncaught_exceptions()) {}

GuardedMutex::Hold::Hold(Hold&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_exceptions_at_entry(other.m_exceptions_at_entry) {}

GuardedMutex::Hold::~Hold() {
    if (!m_owner) return;
    // More exceptions in flight than when the hold began: this scope is being unwound.
    if (std::uncaught_exceptions() > m_exceptions_at_entry) m_owner->m_broken.store(true, std::memory_order_release);
    // Unlocked after the mark, so the next acquire sees it.
    m_owner->m_mutex.unlock();
}

Result<GuardedMutex::Hold> GuardedMutex::acquire(std::string_view unavailable_text) {
    m_mutex.lock();
    if (m_broken.load(std::memory_order_acquire)) {
        m_mutex.unlock();
        return failure(std::string(unavailable_text));
    }
    return Hold(*this);
}

} // namespace norvalesk::support
