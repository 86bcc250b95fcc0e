#pragma once

// Runs tests/service/release/server.mjs over a folder and tells its port.

#include "fakes/loopback_certificate.hpp"
#include "fakes/node_process.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace norvalesk::testing {

class ReleaseServer {
public:
    explicit ReleaseServer(const std::filesystem::path& root, std::optional<TlsFiles> tls = std::nullopt)
        : m_scheme(tls ? "https" : "http"), m_node(arguments(root, tls)) {
        // No line or an empty one leaves the port unset; text that is not a number makes std::stoi
        // throw out of the constructor.
        if (auto line = m_node.read_line(); line && !line->empty()) m_port = std::stoi(*line);
    }

    std::optional<int> port() const { return m_port; }
    std::string url(const std::string& path) const {
        // Without a port the URL carries :0, so check port() first.
        return m_scheme + "://127.0.0.1:" + std::to_string(m_port.value_or(0)) + path;
    }

private:
    static std::vector<std::string> arguments(const std::filesystem::path& root, const std::optional<TlsFiles>& tls) {
        auto script = std::filesystem::path(NORVALESK_SOURCE_DIR) / "tests" / "service" / "release" / "server.mjs";
        std::vector<std::string> list{script.string(), root.string()};
        if (tls) list.insert(list.end(), {"--tls", tls->key.string(), tls->certificate.string()});
        return list;
    }

    std::string m_scheme;
    NodeProcess m_node;
    std::optional<int> m_port;
};

} // namespace norvalesk::testing
