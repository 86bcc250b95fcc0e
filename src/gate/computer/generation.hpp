#pragma once

#include <atomic>
#include <cstdint>

namespace norvalesk::gate::computer {

// Raised by every channel start and stop; a channel whose number is outdated ends silently.
inline std::atomic<std::uint64_t> GENERATION{0};

} // namespace norvalesk::gate::computer
