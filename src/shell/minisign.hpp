#pragma once

#include "support/result.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace norvalesk::shell::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

// "Ed" signs the file itself (minisign's legacy form); "ED" signs its BLAKE2b-512 hash.
enum class Algorithm { Legacy, Prehashed };

struct Signature {
    Algorithm algorithm = Algorithm::Prehashed;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The two-line text minisign keeps in a .pub file.
[[nodiscard]] Result<PublicKey> parse_public_key(std::string_view text);
// The updater's packed setting: Base64 of that two-line text.
[[nodiscard]] Result<PublicKey> parse_packed_public_key(std::string_view base64_text);

// The four-line text minisign keeps in a .sig file.
[[nodiscard]] Result<Signature> parse_signature(std::string_view text);

// Checks the signature of the data and the signature over its trusted comment.
[[nodiscard]] Status verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data);

} // namespace norvalesk::shell::minisign
