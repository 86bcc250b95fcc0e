/*
 * Unwraps the updater key setting in two Base64 layers, first the whole text and then its key
 * line, and fails at the first part with the wrong shape.
 */
#include "config/updater_key.hpp"

#include "support/encoding.hpp"

namespace norvalesk::config {

namespace {

constexpr std::string_view comment_prefix = "untrusted comment:";
// The "Ed" tag, the key id and the key add up to 42 bytes.
constexpr std::size_t key_bytes = 2 + 8 + 32;

} // namespace

Status check_minisign_public_key(std::string_view base64_text) {
    auto text = support::base64_decode(base64_text);
    if (!text) return failure("updater public key: not Base64");
    std::string_view rest = *text;
    // Only one final newline is dropped; a second would stay in the key line and fail the two-line
    // test below.
    if (rest.ends_with('\n')) rest.remove_suffix(1);
    auto newline = rest.find('\n');
    if (newline == std::string_view::npos) return failure("updater public key: expected two lines");
    auto comment = rest.substr(0, newline);
    auto key_line = rest.substr(newline + 1);
    if (!comment.starts_with(comment_prefix)) return failure("updater public key: first line is not an untrusted comment");
    if (key_line.find('\n') != std::string_view::npos) return failure("updater public key: expected two lines");
    auto key = support::base64_decode(key_line);
    if (!key || key->size() != key_bytes || !key->starts_with("Ed"))
        return failure("updater public key: the key line is not a minisign Ed25519 key");
    return {};
}

} // namespace norvalesk::config
