#pragma once

#include "gate/transcriber.hpp"

#include <cstdint>

namespace norvalesk::gate::engine {

// Reports each window's length and level instead of words, so a streaming pipeline can be
// timed without a speech model.
class StandInEngine final : public LocalTranscriber {
public:
    [[nodiscard]] std::string_view name() const override;
    [[nodiscard]] std::string transcribe_window(std::span<const float> samples, std::uint32_t sample_rate) override;

    [[nodiscard]] std::uint32_t counter() const { return m_counter; }

private:
    std::uint32_t m_counter = 0;
};

} // namespace norvalesk::gate::engine
