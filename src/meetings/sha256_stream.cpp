/*
 * Hashes data piece by piece through an OpenSSL context. The constructor and hex_digest both leave
 * a fresh digest running, so one object can hash several inputs in turn.
 */
#include "meetings/sha256_stream.hpp"

#include "support/encoding.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace norvalesk::meetings {

// OpenSSL's digest uses the processor's SHA extensions, which keeps hashing off the download's
// critical path.
struct Sha256Stream::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256Stream::Sha256Stream() : m_context(std::make_unique<Context>()) {
    // EVP_MD_CTX_new returns null when it cannot allocate.
    if (!m_context->digest) throw std::bad_alloc();
    restart();
}

// Defined here because destroying the unique_ptr needs the complete Context type.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::restart() {
    if (EVP_DigestInit_ex(m_context->digest.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

void Sha256Stream::update(std::span<const char> bytes) {
    EVP_DigestUpdate(m_context->digest.get(), bytes.data(), bytes.size());
}

std::string Sha256Stream::hex_digest() {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->digest.get(), digest.data(), &length);
    // A finalised context accepts no more data until it is initialised again.
    restart();
    // SHA-256 fills 32 bytes of the buffer, giving 64 characters.
    return support::hex_lower(std::span<const std::uint8_t>(digest.data(), length));
}

} // namespace norvalesk::meetings
