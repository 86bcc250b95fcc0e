// minisign's public key and signature texts. The input holds a key text and a signature text
// split at the first NUL byte; what follows a second NUL is the signed data.
#include "fuzz_check.hpp"
#include "shell/minisign.hpp"

#include <cstdint>
#include <span>
#include <string_view>

using namespace norvalesk::shell::minisign;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view whole(reinterpret_cast<const char*>(data), size);
    auto split = whole.find('\0');
    std::string_view key_text = whole.substr(0, split);
    std::string_view rest = split == std::string_view::npos ? std::string_view{} : whole.substr(split + 1);
    auto second = rest.find('\0');
    std::string_view signature_text = rest.substr(0, second);
    std::string_view signed_data = second == std::string_view::npos ? std::string_view{} : rest.substr(second + 1);

    auto key = parse_public_key(key_text);
    auto packed = parse_packed_public_key(key_text);
    auto signature = parse_signature(signature_text);
    (void)parse_signature(whole);
    if (key && signature) {
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(signed_data.data()), signed_data.size());
        (void)verify(*key, *signature, bytes);
        if (packed) (void)verify(*packed, *signature, bytes);
    }
    return 0;
}
