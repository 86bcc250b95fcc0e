/*
 * Validates, repairs, decodes, encodes and lower-cases UTF-8. One strict classifier decides how
 * many bytes a lead calls for and how many of them fit; the validity check and the sequence walker
 * both rest on it, so they agree on what is ill-formed. Lossy conversion and decoding differ only
 * in the callbacks they give the walker. Lower-casing is left to GLib.
 */
#include "support/utf8.hpp"

#include <glib.h>

#include <memory>

namespace norvalesk::support {

Utf8Start utf8_start(std::string_view bytes) {
    if (bytes.empty()) return {};
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) return {1, 1};
    Utf8Start start{.needed = 0, .valid = 0};
    // Overlong forms, surrogates and code points past U+10FFFF are ruled out by the range of
    // the second byte.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so these leads
    // end in the last branch with needed 0, as does a stray continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        start.needed = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        start.needed = 3;
        if (lead == 0xE0) low = 0xA0;
        // ED A0 80 would be the surrogate U+D800; A0 is above this limit, so valid stays at 1.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        start.needed = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return start;
    }
    start.valid = 1;
    // Stops at the first misfit or at the end of the input: E2 82 alone gives needed 3 and valid
    // 2.
    while (start.valid < start.needed && start.valid < bytes.size()) {
        const unsigned char next = at(start.valid);
        if (start.valid == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) break;
        ++start.valid;
    }
    return start;
}

std::size_t utf8_sequence_length(std::string_view bytes) {
    const auto start = utf8_start(bytes);
    return start.needed != 0 && start.valid == start.needed ? start.needed : 0;
}

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Walks the bytes by sequence: `whole` gets each well-formed sequence, `broken` each maximal
// ill-formed part.
template <typename Whole, typename Broken>
void each_sequence(std::string_view bytes, Whole&& whole, Broken&& broken) {
    while (!bytes.empty()) {
        const auto start = utf8_start(bytes);
        if (start.needed != 0 && start.valid == start.needed) {
            whole(bytes.substr(0, start.needed));
            bytes.remove_prefix(start.needed);
        } else {
            broken();
            // An unusable lead has valid 0, yet one byte must go or the loop would never end. For
            // E2 82 41, two bytes go as one broken part and 41 is then read as a sequence of its
            // own.
            bytes.remove_prefix(start.valid == 0 ? 1 : start.valid);
        }
    }
}

char32_t code_point_of(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    if (sequence.size() == 1) return byte(0);
    // The shift keeps only the lead's payload bits. For E2 82 AC, 0x7F >> 3 is 0x0F, which leaves
    // 2; the next bytes make it 0x82 and then 0x20AC. The sequence must already be well-formed.
    char32_t code = byte(0) & (0x7F >> sequence.size());
    for (std::size_t i = 1; i < sequence.size(); ++i) code = (code << 6) | (byte(i) & 0x3F);
    return code;
}

} // namespace

bool is_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto length = utf8_sequence_length(bytes);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    each_sequence(bytes, [&](std::string_view sequence) { out.append(sequence); }, [&] { out.append(replacement); });
    return out;
}

std::u32string decode_utf8(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    each_sequence(bytes, [&](std::string_view sequence) { out.push_back(code_point_of(sequence)); },
                  [&] { out.push_back(U'\uFFFD'); });
    return out;
}

// The caller must pass a real code point: surrogates and values past U+10FFFF are not rejected
// here.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        // U+00E9 becomes C3 A9: the upper bits give 0xC0 | 3, the lower six 0x80 | 0x29.
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::string path_text(const std::filesystem::path& path) { return to_utf8_lossy(path.native()); }

std::string lower_case(std::string_view text) {
    if (text.empty()) return {};
    const auto as_text = [](gchar* bytes) { return std::unique_ptr<gchar, decltype(&g_free)>(bytes, &g_free); };
    // g_utf8_strdown expects valid UTF-8, so the text is repaired first. Both calls return new
    // strings, which g_free must release.
    const auto valid = as_text(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    const auto lowered = as_text(g_utf8_strdown(valid.get(), -1));
    return std::string(lowered.get());
}

} // namespace norvalesk::support
