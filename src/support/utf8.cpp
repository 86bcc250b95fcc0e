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
    if (lead >= 0xC2 && lead <= 0xDF) {
        start.needed = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        start.needed = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        start.needed = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return start;
    }
    start.valid = 1;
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

std::string lower_case(std::string_view text) {
    if (text.empty()) return {};
    const auto as_text = [](gchar* bytes) { return std::unique_ptr<gchar, decltype(&g_free)>(bytes, &g_free); };
    const auto valid = as_text(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    const auto lowered = as_text(g_utf8_strdown(valid.get(), -1));
    return std::string(lowered.get());
}

} // namespace norvalesk::support
