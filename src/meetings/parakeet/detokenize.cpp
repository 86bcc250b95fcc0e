/*
 * Turns token ids back into text by joining their vocabulary entries unchanged, adding no
 * separator, so any spacing must come from the entries themselves.
 */
#include "meetings/parakeet/detokenize.hpp"

namespace norvalesk::meetings::parakeet {

std::string detokenize(const std::vector<std::string>& vocabulary, std::span<const std::int32_t> tokens) {
    std::string text;
    for (const std::int32_t token : tokens) {
        if (token < 0 || static_cast<std::size_t>(token) >= vocabulary.size()) continue;
        text += vocabulary[static_cast<std::size_t>(token)];
    }
    return text;
}

} // namespace norvalesk::meetings::parakeet
