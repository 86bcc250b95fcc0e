/*
 * Turns the text of a vocabulary file into a list of token texts indexed by id, plus the id of the
 * blank token. parse_vocabulary first collects entries line by line through parse_line and
 * parse_token_id, then sizes the list once and fills it. The entries are views into the input
 * text, which must stay alive until the call returns.
 */
#include "meetings/parakeet/vocabulary.hpp"

#include "meetings/parakeet/unicode_space.hpp"
#include "support/text.hpp"

#include <limits>
#include <utility>

namespace norvalesk::meetings::parakeet {

namespace {

constexpr std::string_view word_boundary = "\u2581";

std::string spaces_for_boundaries(std::string_view token) {
    std::string out;
    out.reserve(token.size());
    for (std::size_t at = 0; at < token.size();) {
        // Comparing at each byte is enough, as the mark's first byte can't occur inside another
        // UTF-8 character. The mark has three bytes, so "▁the" shrinks from six bytes to four.
        if (token.substr(at, word_boundary.size()) == word_boundary) {
            out += ' ';
            at += word_boundary.size();
        } else {
            out += token[at++];
        }
    }
    return out;
}

struct Entry {
    std::string_view token;
    std::uint64_t id;
};

// The entry of one line, or nothing when the line is not "token id ...".
std::optional<Entry> parse_line(std::string_view line) {
    // This also takes the "\r" off a line that ends in "\r\n", which would otherwise make the id
    // unreadable.
    line = trim_end_white_space(line);
    const std::size_t first_space = line.find(' ');
    if (first_space == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(first_space + 1);
    const std::size_t second_space = rest.find(' ');
    // Without a second space the whole rest is the id. "a 12 x" gives 12, while two spaces in a
    // row leave an empty id and the line is skipped.
    auto id = parse_token_id(rest.substr(0, second_space));
    if (!id) return std::nullopt;
    return Entry{line.substr(0, first_space), *id};
}

} // namespace

std::optional<std::uint64_t> parse_token_id(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value never wraps. With value at 1844674407370955161 a
        // final 5 just fits the 64-bit maximum, and a 6 is refused.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

Result<Vocabulary> parse_vocabulary(std::string_view text) {
    std::vector<Entry> entries;
    std::optional<std::uint64_t> blank;
    std::uint64_t highest = 0;
    std::size_t at = 0;
    // The "<=" lets the last line end without a newline; at then becomes size + 1 and ends the
    // loop. A closing newline only adds an empty line, which is skipped.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (auto entry = parse_line(text.substr(at, end - at))) {
            if (entry->id > max_token_id)
                return failure(concat("vocab.txt com id de token fora do limite: ", std::to_string(entry->id),
                                      " (o máximo é ", std::to_string(max_token_id), ")"));
            if (entry->token == blank_token) blank = entry->id;
            highest = std::max(highest, entry->id);
            entries.push_back(*entry);
        }
        at = end + 1;
    }
    if (!blank) return failure("vocab.txt sem o token <blk> — não é o vocabulário esperado");

    Vocabulary vocabulary;
    vocabulary.blank_id = *blank;
    // highest covers the blank too, so blank_id is a valid index. Ids 0, 1 and 5 make six texts,
    // with 2 to 4 left empty; when an id repeats, the later line wins.
    vocabulary.texts.resize(highest + 1);
    for (const auto& entry : entries) {
        vocabulary.texts[entry.id] =
            entry.token == blank_token ? std::string(entry.token) : spaces_for_boundaries(entry.token);
    }
    return vocabulary;
}

} // namespace norvalesk::meetings::parakeet
