#pragma once

#include "gate/transcriber.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace norvalesk::meetings {

// The engine's text for one window of the recording. Whatever the engine throws fails only that
// window (its line on standard error, empty text): the recording goes on.
[[nodiscard]] std::string transcribe_or_empty(gate::engine::LocalTranscriber& engine, std::span<const float> samples,
                                              std::uint32_t sample_rate);

} // namespace norvalesk::meetings
