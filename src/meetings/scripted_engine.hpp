#pragma once

#include "gate/transcriber.hpp"

#include <cstdint>

namespace norvalesk::meetings::scripted {

// A development engine that answers canned Portuguese phrases in turn, so the recording
// pipeline can be exercised without the speech model. Its name marks every segment as such.
class ScriptedEngine final : public gate::engine::LocalTranscriber {
public:
    [[nodiscard]] std::string_view name() const override;
    // Every call uses up one phrase, an empty window too (which gives an empty text).
    [[nodiscard]] std::string transcribe_window(std::span<const float> samples, std::uint32_t sample_rate) override;

private:
    std::uint64_t m_counter = 0;
};

} // namespace norvalesk::meetings::scripted
