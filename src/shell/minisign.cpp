/*
 * Reads minisign public keys and signatures from their text form and checks data against them with
 * libsodium. The parsers check only the layout and cut the decoded bytes into fixed-size fields;
 * verify does the cryptography, first over the data, then over the trusted comment. A parsed
 * Signature therefore proves nothing, its trusted comment included, until verify has succeeded
 * with it.
 */
#include "shell/minisign.hpp"

#include "config/updater_key.hpp"
#include "support/encoding.hpp"
#include "support/text.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace norvalesk::shell::minisign {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
// The final space belongs to the prefix, so it is left out of the stored comment whose bytes
// verify feeds to the second check.
constexpr std::string_view trusted_prefix = "trusted comment: ";

Status ensure_sodium() {
    // Runs once per process, and later calls reuse the result. sodium_init returns 1 when the
    // library was already initialised, so only a negative value is a failure.
    static int result = sodium_init();
    if (result < 0) return failure("libsodium could not be initialised");
    return {};
}

// Splits at LF, dropping one CR before each LF and one final empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The lines are views into `text`, which must outlive them.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Reads exactly N bytes without looking at the length of `bytes`, so callers check the decoded
// size first.
template<std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), N, out.begin());
}

} // namespace

Result<PublicKey> parse_public_key(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() != 2) return failure("minisign public key: expected two lines");
    if (!lines[0].starts_with(untrusted_prefix)) return failure("minisign public key: first line is not an untrusted comment");
    auto bytes = support::base64_decode(lines[1]);
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key.
    if (!bytes || bytes->size() != 42) return failure("minisign public key: the key line is not 42 bytes of Base64");
    if (!bytes->starts_with("Ed")) return failure("minisign public key: not an Ed25519 key");
    PublicKey key;
    copy_into(key.key_id, std::string_view(*bytes).substr(2, 8));
    copy_into(key.key, std::string_view(*bytes).substr(10, 32));
    return key;
}

// Here the whole two-line key text is wrapped in another layer of Base64, so the key line is
// decoded twice: the wrapper here, the line itself in parse_public_key.
Result<PublicKey> parse_packed_public_key(std::string_view base64_text) {
    NV_TRY_STATUS(config::check_minisign_public_key(base64_text));
    auto text = support::base64_decode(base64_text);
    if (!text) return failure("minisign public key: not Base64");
    return parse_public_key(*text);
}

Result<Signature> parse_signature(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() != 4) return failure("minisign signature: expected four lines");
    if (!lines[0].starts_with(untrusted_prefix)) return failure("minisign signature: first line is not an untrusted comment");
    if (!lines[2].starts_with(trusted_prefix)) return failure("minisign signature: third line is not a trusted comment");
    auto bytes = support::base64_decode(lines[1]);
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
    if (!bytes || bytes->size() != 74) return failure("minisign signature: the signature line is not 74 bytes of Base64");
    Signature signature;
    // The case of the second letter alone tells the two algorithms apart, so this comparison must
    // stay case-sensitive.
    if (bytes->starts_with("ED"))
        signature.algorithm = Algorithm::Prehashed;
    else if (bytes->starts_with("Ed"))
        signature.algorithm = Algorithm::Legacy;
    else
        return failure("minisign signature: unknown signature algorithm");
    copy_into(signature.key_id, std::string_view(*bytes).substr(2, 8));
    copy_into(signature.signature, std::string_view(*bytes).substr(10, 64));
    signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    auto global = support::base64_decode(lines[3]);
    if (!global || global->size() != 64) return failure("minisign signature: the trusted-comment signature is not 64 bytes of Base64");
    copy_into(signature.global_signature, *global);
    return signature;
}

Status verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data) {
    NV_TRY_STATUS(ensure_sodium());
    // The key id only picks out a mismatched key early with a clearer error; the proof is in the
    // signature checks below.
    if (signature.key_id != key.key_id)
        return failure("the signature was made with another key than the trusted one");
    int result = 0;
    if (signature.algorithm == Algorithm::Prehashed) {
        // A prehashed signature covers the 64-byte unkeyed BLAKE2b hash, not the data; another
        // hash length would give a different hash and fail.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
        result = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
    } else {
        result = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
    }
    if (result != 0) return failure("the signature does not match the data");
    // The trusted comment is signed together with the data's signature, so it cannot be swapped.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    // The order matters: the 64 raw signature bytes first, then the comment without its prefix or
    // line ending.
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
        return failure("the signature's trusted comment does not verify");
    return {};
}

} // namespace norvalesk::shell::minisign
