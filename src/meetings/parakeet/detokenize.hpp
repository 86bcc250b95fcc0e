#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace norvalesk::meetings::parakeet {

// The vocabulary texts of the tokens in emission order, concatenated; an id outside the
// vocabulary contributes nothing.
[[nodiscard]] std::string detokenize(const std::vector<std::string>& vocabulary, std::span<const std::int32_t> tokens);

} // namespace norvalesk::meetings::parakeet
