#pragma once

#include "support/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::meetings::parakeet {

inline constexpr std::string_view blank_token = "<blk>";

// The highest token id a vocabulary may name. The vocabulary is a list indexed by id, so an
// absurd id in a damaged file would otherwise allocate gigabytes; the pinned model has 1,025
// entries, and the bound also keeps every id (the blank included) a 32-bit signed integer.
inline constexpr std::uint64_t max_token_id = 262'143;

struct Vocabulary {
    std::vector<std::string> texts; // position = token id; U+2581 already turned into a space
    std::uint64_t blank_id = 0;
};

// The id of a vocabulary line: decimal digits after an optional "+", nothing when the text is
// not such a number or overflows 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_token_id(std::string_view text);

// "vocab.txt" as UTF-8 text: one "token id" entry per line; lines that are not such an entry are skipped.
[[nodiscard]] Result<Vocabulary> parse_vocabulary(std::string_view text);

} // namespace norvalesk::meetings::parakeet
