/*
 * Checks that copies of a sink share one list, that taking empties it, and that once the lock is
 * broken the samples stored earlier are lost along with the later ones.
 */
#include "gate/capture_sink.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace norvalesk::gate {
namespace {

using Samples = std::vector<float>;

TEST(CaptureSinkTest, TakesEverythingOnceAndCopiesShareTheList) {
    CaptureSink sink;
    EXPECT_TRUE(sink.take().empty());

    const CaptureSink callback_copy = sink;
    callback_copy.push_all(Samples{1, 2, 3});
    callback_copy.push_all(Samples{});
    callback_copy.push_all(Samples{4});
    EXPECT_EQ(sink.take(), (Samples{1, 2, 3, 4}));
    EXPECT_TRUE(sink.take().empty());

    callback_copy.push_all(Samples{5, 6});
    EXPECT_EQ(sink.take(), (Samples{5, 6}));
}

TEST(CaptureSinkTest, ConcurrentAppendsArriveWholeAndInOrderPerWriter) {
    CaptureSink sink;
    constexpr int pushes = 2000;
    // The thread holds its own copy of the sink, so its samples reach the loop below only through
    // the shared list.
    std::thread writer([copy = sink] {
        for (int i = 0; i < pushes; ++i) copy.push_all(Samples{static_cast<float>(i), static_cast<float>(i)});
    });
    Samples all;
    while (all.size() < 2 * pushes) {
        const Samples part = sink.take();
        all.insert(all.end(), part.begin(), part.end());
    }
    writer.join();
    ASSERT_EQ(all.size(), 2U * pushes);
    // Push i carries its number twice and must fill places 2i and 2i + 1, so a torn or reordered
    // push shows up as a wrong pair.
    for (int i = 0; i < pushes; ++i) {
        EXPECT_EQ(all[2 * i], static_cast<float>(i));
        EXPECT_EQ(all[2 * i + 1], static_cast<float>(i));
    }
}

TEST(CaptureSinkTest, BrokenLockDropsWritesAndGivesNothing) {
    CaptureSink sink;
    sink.push_all(Samples{1, 2});
    sink.break_lock_for_testing();
    sink.push_all(Samples{3});
    EXPECT_TRUE(sink.take().empty());
    EXPECT_TRUE(sink.take().empty());
}

} // namespace
} // namespace norvalesk::gate
