#pragma once

#include "support/result.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace norvalesk::meetings::parakeet {

// Frames moved for each output of the joint network's duration head.
inline constexpr std::array<std::size_t, 5> duration_table = {0, 1, 2, 3, 4};

// One decoder/joint evaluation over the current state. The state it computes is held back until
// adopt_state(), which the decoder calls only after a non-blank token.
class JointStep {
public:
    virtual ~JointStep() = default;
    // The flat logits for frame `frame` after token `target`: token logits, then duration logits.
    // The span stays valid until the next step.
    [[nodiscard]] virtual Result<std::span<const float>> step(std::size_t frame, std::int32_t target) = 0;
    virtual void adopt_state() = 0;
};

// The largest of the first min(n, vocab_size) logits, the later index on ties; blank_id when
// that range is empty.
[[nodiscard]] std::int32_t pick_token(std::span<const float> logits, std::uint64_t vocab_size, std::int32_t blank_id);

// Frames to move after a step, from the duration logits (from position vocab_size on) or, when
// they pick no move or there are fewer than two, from the token and the emissions already made
// at this frame.
[[nodiscard]] std::size_t frames_to_advance(std::span<const float> logits, std::uint64_t vocab_size, bool blank,
                                            unsigned emitted_at_frame);

// Greedy TDT decoding of `frames` encoder frames: the emitted tokens in order.
[[nodiscard]] Result<std::vector<std::int32_t>> greedy_decode(JointStep& joint, std::size_t frames,
                                                              std::uint64_t vocab_size, std::int32_t blank_id);

} // namespace norvalesk::meetings::parakeet
