/*
 * Finds, trims and collapses Unicode white space directly in UTF-8 bytes. white_space_at decodes
 * the one character at the start of its text, and the other two functions walk forward with it,
 * stepping over the rest by character_length. Malformed bytes count as text and pass through one
 * at a time, so the walks always advance.
 */
#include "meetings/parakeet/unicode_space.hpp"

#include "support/utf8.hpp"

#include <cstdint>

namespace norvalesk::meetings::parakeet {

namespace {

// Needs a length of 1 to 4 that the bytes really have. The bytes E2 80 89 give (2 << 12) | (0 <<
// 6) | 9 = 0x2009.
std::uint32_t decode(std::string_view bytes, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    switch (length) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

// The range ends at 0x200A, so the zero-width space 0x200B counts as text.
bool is_white_space(std::uint32_t code) {
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
           (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
           code == 0x205F || code == 0x3000;
}

// Length of the character at the start (1 for a byte that begins no well-formed sequence).
std::size_t character_length(std::string_view text) {
    const std::size_t length = support::utf8_sequence_length(text);
    return length == 0 ? 1 : length;
}

} // namespace

std::size_t white_space_at(std::string_view text) {
    if (text.empty()) return 0;
    const std::size_t length = support::utf8_sequence_length(text);
    if (length == 0) return 0;
    return is_white_space(decode(text, length)) ? length : 0;
}

std::string_view trim_end_white_space(std::string_view text) {
    // For "a b  " keep goes to 1, then 3, and the last two spaces leave it there. Text that is all
    // white space keeps 0 and comes back empty.
    std::size_t keep = 0; // end of the last character that is not white space
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t space = white_space_at(text.substr(at));
        if (space > 0) {
            at += space;
        } else {
            at += character_length(text.substr(at));
            keep = at;
        }
    }
    return text.substr(0, keep);
}

std::string collapse_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t space = white_space_at(text.substr(at));
        if (space > 0) {
            // A run only marks that a space is due, and only after some text. The space is written
            // when the next character arrives, so neither end gets one: "  a \t b " becomes "a b".
            pending_space = !out.empty();
            at += space;
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        const std::size_t length = character_length(text.substr(at));
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

} // namespace norvalesk::meetings::parakeet
