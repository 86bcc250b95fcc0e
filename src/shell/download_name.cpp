/*
 * Turns a suggested download name into a new, empty file in a folder. The suggestion is first
 * reduced to a single printable component short enough to number, then candidates are tried in
 * turn until one can be created exclusively. Creating the file is what reserves the name, so there
 * is no gap between testing for a free name and taking it.
 */
#include "shell/download_name.hpp"

#include "support/utf8.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace norvalesk::shell {

namespace {

constexpr std::string_view fallback_name = "arquivo";
constexpr std::size_t name_max = 255;        // bytes, as Linux file systems allow
// The longest suffix takes 7 bytes, so 8 leave one to spare; raising max_clashes to more digits
// needs more room here.
constexpr std::size_t suffix_room = 8;       // " (9999)"
constexpr unsigned max_clashes = 9999;

// Expects one complete sequence of 1 to 4 bytes and does no validation itself. For C3 A9, 0x03
// shifted left by 6 is 0xC0, and adding 0x29 gives U+00E9.
char32_t decode(std::string_view sequence) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    switch (sequence.size()) {
    case 1: return byte(0);
    case 2: return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
        return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) | (char32_t(byte(2) & 0x3F) << 6) |
               (byte(3) & 0x3F);
    }
}

// C0, DEL and C1 controls, and the marks that reorder what a file manager shows ("txt.exe" read
// backwards), line and paragraph separators included.
bool is_unwanted(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The last component that has anything in it: "a/b/" names "b".
std::string_view last_component(std::string_view name) {
    while (!name.empty() && is_separator(name.back())) name.remove_suffix(1);
    auto slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Cuts to at most `limit` bytes on a character boundary.
std::string_view cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte left out. While it is a continuation byte the cut would split a
    // character, so the end moves back to that character's lead byte.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Where the extension starts, or npos; a dot at the start is not one.
std::size_t extension_start(std::string_view name) {
    auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

} // namespace

std::string plain_download_name(std::string_view suggested) {
    std::string clean;
    clean.reserve(suggested.size());
    // A separator hidden behind a dropped control still separates: drop controls first.
    for (std::size_t i = 0; i < suggested.size();) {
        auto length = support::utf8_sequence_length(suggested.substr(i));
        // A byte that starts no sequence is dropped alone, and decoding resumes at the next one.
        if (length == 0) {
            ++i;
            continue;
        }
        auto sequence = suggested.substr(i, length);
        if (!is_unwanted(decode(sequence))) clean += sequence;
        i += length;
    }
    // This view points into clean, so the results below are copied out as strings of their own.
    std::string_view name = last_component(clean);
    while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) return std::string(fallback_name);
    // 255 - 8 = 247 bytes, leaving numbered names within the limit too.
    const std::size_t limit = name_max - suffix_room;
    if (name.size() <= limit) return std::string(name);
    auto dot = extension_start(name);
    auto extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    // An extension over 123 bytes is treated as ordinary text and cut with the rest, so it cannot
    // crowd out the stem. With ".mp3", a 300-byte stem is cut to 243 bytes, and 243 + 4 = 247.
    if (extension.size() > limit / 2) extension = {};
    auto stem = dot == std::string_view::npos || extension.empty() ? name : name.substr(0, dot);
    return std::string(cut(stem, limit - extension.size())) + std::string(extension);
}

std::string numbered_download_name(std::string_view plain, unsigned n) {
    if (n == 0) return std::string(plain);
    auto dot = extension_start(plain);
    // With no extension dot is npos, and substr takes the whole name. "a.tar.gz" with n = 2
    // becomes "a.tar (2).gz".
    auto stem = plain.substr(0, dot);
    auto extension = dot == std::string_view::npos ? std::string_view{} : plain.substr(dot);
    return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

Result<std::filesystem::path> claim_download_file(const std::filesystem::path& folder, std::string_view suggested) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return failure("could not create the download folder " + folder.string() + ": " + error.message());
    const auto plain = plain_download_name(suggested);
    for (unsigned n = 0; n <= max_clashes; ++n) {
        auto path = folder / numbered_download_name(plain, n);
        // O_EXCL makes creation fail with EEXIST when the name is taken, even by a dangling link,
        // so nothing existing is opened or overwritten.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            // The empty file stays behind to hold the name for the caller.
            return path;
        }
        // Other errors, such as a full disk or denied permission, would not be cured by another
        // number, so the loop stops at once.
        if (errno != EEXIST) return failure("could not create " + path.string() + ": " + std::strerror(errno));
    }
    return failure("too many files named like " + plain + " in the download folder");
}

} // namespace norvalesk::shell
