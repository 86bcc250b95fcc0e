#include "support/allocator.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <malloc.h>
#include <memory>

namespace norvalesk::support {
namespace {

// A block the size of a large answer, written through and freed, as a command's text is.
void build_and_free_answer(std::size_t bytes) {
    auto answer = std::make_unique<char[]>(bytes);
    std::memset(answer.get(), 'x', bytes);
    // Keeps the writes from being optimised away.
    ASSERT_EQ(answer[bytes - 1], 'x');
}

TEST(AllocatorTest, AFreedLargeAnswerStaysWithTheProcessForTheNextOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator replaces the one being set up";
#endif
    keep_freed_memory();
    constexpr std::size_t answer_bytes = 8 << 20;
    build_and_free_answer(answer_bytes);
    const auto after = mallinfo2();
    // Not handed back to the kernel: no mapping of its own, and the heap still holds it, free.
    EXPECT_EQ(after.hblkhd, 0u);
    EXPECT_GE(after.fordblks, answer_bytes);
}

} // namespace
} // namespace norvalesk::support
