/*
 * Decodes greedily, one joint step at a time. greedy_decode feeds back the last emitted token,
 * lets pick_token choose from the vocabulary part of the logits, and moves along the frames by
 * what frames_to_advance reads from the rest.
 */
#include "meetings/parakeet/greedy_decoder.hpp"

#include <algorithm>

namespace norvalesk::meetings::parakeet {

namespace {

// Index of the largest value, the later one on ties; values.size() must be at least 1.
std::size_t last_argmax(std::span<const float> values) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < values.size(); ++i)
        if (values[i] >= values[best]) best = i;
    return best;
}

} // namespace

std::int32_t pick_token(std::span<const float> logits, std::uint64_t vocab_size, std::int32_t blank_id) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(logits.size(), vocab_size));
    if (count == 0) return blank_id;
    return static_cast<std::int32_t>(last_argmax(logits.first(count)));
}

std::size_t frames_to_advance(std::span<const float> logits, std::uint64_t vocab_size, bool blank,
                              unsigned emitted_at_frame) {
    std::size_t duration = 0;
    // Duration logits follow the vocabulary ones; with fewer than two of them there is nothing to
    // compare and index 0 stands.
    if (logits.size() >= vocab_size + 2) duration = last_argmax(logits.subspan(static_cast<std::size_t>(vocab_size)));
    if (duration >= duration_table.size()) return 1;
    if (duration > 0) return duration_table[duration];
    // A blank must advance, or the same step would repeat. At duration index 0, tokens stay on the
    // frame at counts 0, 1 and 2; the fourth in a row, at count 3, moves on.
    return blank || emitted_at_frame >= 3 ? 1 : 0;
}

Result<std::vector<std::int32_t>> greedy_decode(JointStep& joint, std::size_t frames, std::uint64_t vocab_size,
                                                std::int32_t blank_id) {
    std::vector<std::int32_t> tokens;
    unsigned emitted_at_frame = 0;
    for (std::size_t t = 0; t < frames;) {
        const std::int32_t target = tokens.empty() ? blank_id : tokens.back();
        const auto logits = NV_TRY(joint.step(t, target));
        const std::int32_t token = pick_token(logits, vocab_size, blank_id);
        const bool blank = token == blank_id;
        const std::size_t advance = frames_to_advance(logits, vocab_size, blank, emitted_at_frame);
        if (blank) {
            emitted_at_frame = 0;
        } else {
            // Only an emitted token adopts the step's state; after a blank the next step also gets
            // the same target.
            joint.adopt_state();
            tokens.push_back(token);
            emitted_at_frame = advance > 0 ? 0 : emitted_at_frame + 1;
        }
        t += advance;
    }
    return tokens;
}

} // namespace norvalesk::meetings::parakeet
