#pragma once

#include "support/guarded_mutex.hpp"

#include <memory>
#include <span>
#include <vector>

namespace norvalesk::gate {

// A shared, growable list of interleaved 32-bit float samples: the audio callback appends,
// the consumer takes everything at once. Copies share one list. Behind a broken lock the
// writer drops what it brings and the reader gets nothing.
class CaptureSink {
public:
    CaptureSink();

    void push_all(std::span<const float> samples) const;
    [[nodiscard]] std::vector<float> take() const;

    // For tests: leaves the lock broken, as a holder that threw would.
    void break_lock_for_testing() const;

private:
    std::shared_ptr<support::Guarded<std::vector<float>>> m_samples;
};

} // namespace norvalesk::gate
