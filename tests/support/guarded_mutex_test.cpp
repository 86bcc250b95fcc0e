/*
 * Tests when a Guarded value becomes permanently unavailable: an exception that leaves the scope
 * of a hold breaks it, while one handled inside the hold, or already in flight before it, does
 * not. Each lock yields either access to the value or the message the caller passed in. The last
 * test checks plain mutual exclusion between threads.
 */
#include "support/guarded_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace norvalesk::support {
namespace {

constexpr std::string_view unavailable = "o recurso está indisponível";

// The access object is still alive at the throw, so it is destroyed by the unwinding, which is
// what breaks the mutex.
void throw_while_holding(Guarded<int>& guarded) {
    auto access = guarded.lock(unavailable);
    ASSERT_TRUE(access.has_value());
    **access = 99;
    throw std::runtime_error("holder failed");
}

TEST(GuardedMutex, AHolderThatUnwindsBreaksTheMutexForEveryLaterCaller) {
    Guarded<int> guarded(1);
    EXPECT_THROW(throw_while_holding(guarded), std::runtime_error);
    EXPECT_TRUE(guarded.is_broken());
    // The second attempt shows that a refused lock does not repair the mutex.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto again = guarded.lock(unavailable);
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error(), unavailable);
    }
}

TEST(GuardedMutex, AnExceptionCaughtInsideTheHoldLeavesTheMutexUsable) {
    Guarded<int> guarded(1);
    {
        // The enclosing block ends this hold before the mutex is locked again below.
        auto access = guarded.lock(unavailable);
        ASSERT_TRUE(access.has_value());
        try {
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
            **access = 2;
        }
    }
    EXPECT_FALSE(guarded.is_broken());
    auto access = guarded.lock(unavailable);
    ASSERT_TRUE(access.has_value());
    EXPECT_EQ(**access, 2);
}

TEST(GuardedMutex, AHoldTakenDuringAnotherUnwindBreaksOnlyIfItsOwnScopeUnwinds) {
    // A destructor that locks while an unrelated exception is in flight must not break it.
    Guarded<int> guarded(0);
    // Its hold begins and ends while the outer exception is in flight, so merely asking whether an
    // exception exists at release would give the wrong answer.
    struct LocksOnDestruction {
        Guarded<int>& target;
        ~LocksOnDestruction() {
            auto access = target.lock(unavailable);
            if (access) **access += 1;
        }
    };
    try {
        LocksOnDestruction locker{guarded};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(guarded.is_broken());
    auto access = guarded.lock(unavailable);
    ASSERT_TRUE(access.has_value());
    EXPECT_EQ(**access, 1);
}

TEST(GuardedMutex, SerialisesConcurrentHolders) {
    Guarded<long> counter(0L);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&counter] {
            for (int i = 0; i < 10000; ++i) {
                auto access = counter.lock(unavailable);
                // A separate read and write would lose updates if two holders overlapped, leaving
                // less than 8 * 10000 = 80000.
                if (access) **access = **access + 1;
            }
        });
    for (auto& thread : threads) thread.join();
    auto access = counter.lock(unavailable);
    ASSERT_TRUE(access.has_value());
    EXPECT_EQ(**access, 80000);
}

} // namespace
} // namespace norvalesk::support
