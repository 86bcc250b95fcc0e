#pragma once

// A self-signed certificate for 127.0.0.1, made with the openssl tool, for the stand-in servers'
// https ports; the test trusts it through SSL_CERT_FILE.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace norvalesk::testing {

struct TlsFiles {
    std::filesystem::path key;
    std::filesystem::path certificate;
};

inline bool openssl_tool_installed() { return std::system("command -v openssl >/dev/null 2>&1") == 0; }

// Nothing when the tool fails.
inline std::optional<TlsFiles> make_loopback_certificate(const std::filesystem::path& folder) {
    TlsFiles files{folder / "key.pem", folder / "certificate.pem"};
    const auto command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                         "-addext subjectAltName=IP:127.0.0.1 -keyout " + files.key.string() + " -out " +
                         files.certificate.string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return files;
}

} // namespace norvalesk::testing
