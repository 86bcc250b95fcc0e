/*
 * Guards one shared list of samples: the capture callback appends through push_all and the
 * consumer empties it through take.
 */
#include "gate/capture_sink.hpp"

#include <stdexcept>

namespace norvalesk::gate {

CaptureSink::CaptureSink() : m_samples(std::make_shared<support::Guarded<std::vector<float>>>()) {}

void CaptureSink::push_all(std::span<const float> samples) const {
    auto samples_held = m_samples->lock("");
    if (!samples_held) return;
    (*samples_held)->insert((*samples_held)->end(), samples.begin(), samples.end());
}

std::vector<float> CaptureSink::take() const {
    auto samples_held = m_samples->lock("");
    if (!samples_held) return {};
    // The list is swapped for an empty one under the lock, so no sample is returned twice and
    // later pushes start afresh.
    return std::exchange(**samples_held, {});
}

void CaptureSink::break_lock_for_testing() const {
    try {
        auto held = m_samples->lock("");
        throw std::runtime_error("breaking the sink's lock");
    } catch (const std::runtime_error&) {
    }
}

} // namespace norvalesk::gate
