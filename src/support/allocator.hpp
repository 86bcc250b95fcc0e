#pragma once

namespace norvalesk::support {

// Lets the allocator keep what the program frees, up to a bound, instead of handing it back
// to the kernel at once: answers of a few megabytes (the meetings library, long transcripts)
// are built and freed on every call, and memory the kernel took back costs a page fault per
// page the next time. Called once, first thing in main.
void keep_freed_memory();

} // namespace norvalesk::support
