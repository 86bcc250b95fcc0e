#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace norvalesk::support {

// Standard alphabet, padded.
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::optional<std::string> base64_decode(std::string_view text);

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);
std::string hex_lower(std::span<const std::uint8_t> bytes);

// Percent-decoding of a URL path; nullopt on a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);
// Percent-encoding of everything but RFC 3986 unreserved characters and, when kept, "/".
enum class KeepSlash { No, Yes };
std::string percent_encode(std::string_view text, KeepSlash keep_slash = KeepSlash::No);

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace norvalesk::support
