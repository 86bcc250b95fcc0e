/*
 * Makes version-4 UUIDs from libsodium's random generator, which is initialised once, on first
 * use.
 */
#include "support/uuid.hpp"

#include <sodium.h>

#include <array>
#include <cstdlib>

namespace norvalesk {

std::string random_uuid_v4() {
    // Without a working random source no id could be trusted to be unique.
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // Byte 6 carries the version in its high nibble, so AB becomes 4B; byte 8 carries the variant
    // in its top two bits, so FF becomes BF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += digits[bytes[i] >> 4];
        id += digits[bytes[i] & 0x0F];
    }
    return id;
}

} // namespace norvalesk
