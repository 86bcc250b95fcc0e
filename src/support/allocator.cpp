#include "support/allocator.hpp"

#include <malloc.h>

namespace norvalesk::support {

namespace {

// Above what one answer needs (10,000 meetings are about 8 MB of records and text), far below
// what would matter to the machine; 32 MB is also the largest threshold the allocator takes.
constexpr int kept_bytes = 32 << 20;

} // namespace

void keep_freed_memory() {
    // Blocks up to this size come from the heap, so freeing one does not unmap it...
    mallopt(M_MMAP_THRESHOLD, kept_bytes);
    // ...and the heap's free top is trimmed only beyond it.
    mallopt(M_TRIM_THRESHOLD, kept_bytes);
}

} // namespace norvalesk::support
