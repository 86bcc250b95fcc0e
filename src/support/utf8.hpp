#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace norvalesk::support {

// How a UTF-8 sequence starts: the bytes its lead byte calls for (0 for a byte that cannot
// lead), and how many bytes from the start agree with that form (the lead included).
struct Utf8Start {
    std::size_t needed = 0;
    std::size_t valid = 0;
};
Utf8Start utf8_start(std::string_view bytes);

// Length of the well-formed UTF-8 sequence at the start of `bytes` (1 to 4), or 0 when it is
// ill-formed: overlong forms, surrogates and code points past U+10FFFF are refused.
std::size_t utf8_sequence_length(std::string_view bytes);

// Whether every byte belongs to a well-formed sequence.
[[nodiscard]] bool is_utf8(std::string_view bytes);

// The bytes with each maximal ill-formed part (a lone byte, or the longest start of a sequence
// that then breaks off) replaced by one U+FFFD; well-formed sequences are kept as they are.
[[nodiscard]] std::string to_utf8_lossy(std::string_view bytes);

// The code points of the text, by the same replacement rule as `to_utf8_lossy`.
[[nodiscard]] std::u32string decode_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t code_point);

// A path as text for records, rows and evidence (`to_utf8_lossy` of its bytes).
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// The text by the full Unicode lower-case mapping (a character may become several, a final
// capital sigma becomes ς); ill-formed sequences become U+FFFD first.
[[nodiscard]] std::string lower_case(std::string_view text);

} // namespace norvalesk::support
