/*
 * Each signer owns one random Ed25519 key pair and an 8-byte key id, both created in the
 * constructor. The public key text and the signatures embed that same id, which is how a verifier
 * pairs them. Signing yields two signatures: one over the data, and one that ties the trusted
 * comment to the first.
 */
#pragma once

// Makes minisign keys and signatures in the test, so no private key ever sits in the repository.

#include "support/encoding.hpp"

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvalesk::testing {

// Prehashed signs a 64-byte BLAKE2b hash of the data and is tagged "ED"; Legacy signs the data
// itself and is tagged "Ed".
enum class SignatureForm { Prehashed, Legacy };

class TestSigner {
public:
    TestSigner() {
        // sodium_init returns 1 when the library is already set up, so only a negative result is a
        // failure and many signers can be built.
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(m_public.data(), m_secret.data());
        randombytes_buf(m_key_id.data(), m_key_id.size());
    }

    // The .pub file's two lines.
    std::string public_key_text() const {
        // The encoded block is 2 tag bytes, 8 id bytes and 32 key bytes: 42 bytes, or 56 base64
        // characters.
        std::string line = "Ed";
        line.append(reinterpret_cast<const char*>(m_key_id.data()), m_key_id.size());
        line.append(reinterpret_cast<const char*>(m_public.data()), m_public.size());
        return "untrusted comment: minisign public key for tests\n" + support::base64_encode(support::bytes_of(line)) + "\n";
    }
    // The updater's packed form.
    std::string packed_public_key() const { return support::base64_encode(support::bytes_of(public_key_text())); }

    // The .sig file's four lines.
    std::string sign(std::string_view data, SignatureForm form = SignatureForm::Prehashed,
                     std::string trusted_comment = "timestamp:1765800000\tfile:norvalesk") const {
        std::array<std::uint8_t, 64> signature{};
        if (form == SignatureForm::Prehashed) {
            std::array<std::uint8_t, 64> hash{};
            crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                               nullptr, 0);
            crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), m_secret.data());
        } else {
            crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                                 data.size(), m_secret.data());
        }
        std::string line = form == SignatureForm::Prehashed ? "ED" : "Ed";
        line.append(reinterpret_cast<const char*>(m_key_id.data()), m_key_id.size());
        line.append(reinterpret_cast<const char*>(signature.data()), signature.size());

        // The second signature covers the 64 raw signature bytes followed by the comment text,
        // without its "trusted comment: " label. Altering either one afterwards invalidates it.
        std::string global_input(reinterpret_cast<const char*>(signature.data()), signature.size());
        global_input += trusted_comment;
        std::array<std::uint8_t, 64> global{};
        crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const std::uint8_t*>(global_input.data()),
                             global_input.size(), m_secret.data());
        return "untrusted comment: signature from the test signer\n" + support::base64_encode(support::bytes_of(line)) +
               "\ntrusted comment: " + trusted_comment + "\n" + support::base64_encode(global) + "\n";
    }

    // Signs with this key but claims another signer's key id.
    std::string sign_with_key_id_of(const TestSigner& other, std::string_view data,
                                    std::string trusted_comment = "timestamp:1765800000\tfile:norvalesk") const {
        // The copy keeps this signer's key pair and changes only the id, so both signatures are
        // genuine but made by a different key than the id suggests.
        TestSigner copy = *this;
        copy.m_key_id = other.m_key_id;
        return copy.sign(data, SignatureForm::Prehashed, std::move(trusted_comment));
    }

private:
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> m_public{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> m_secret{};
    std::array<std::uint8_t, 8> m_key_id{};
};

} // namespace norvalesk::testing
