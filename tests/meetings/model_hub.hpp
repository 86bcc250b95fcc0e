/*
 * Construction writes the configuration to disk, starts the Node script on it and waits for one
 * JSON line that carries the ports. From then on each exchange is one line out and one line back,
 * so a reply belongs to the request just written. A start that yields no reply leaves the port at
 * 0, so running() should be checked before an origin is used.
 */
#pragma once

// Runs the stand-in model hub (tests/service/hub.mjs) for one test and talks to it over its
// standard input and output.

#include "fakes/loopback_certificate.hpp"
#include "fakes/node_process.hpp"
#include "support/json.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace norvalesk::testing {

class ModelHub {
public:
    // `config` is the hub's configuration (repo, revision, files, extraEntries, faults).
    ModelHub(const Json& config, const std::filesystem::path& folder, std::optional<TlsFiles> tls = std::nullopt)
        : m_node(arguments(config, folder, tls)) {
        if (auto ports = read_reply()) {
            m_port = (*ports)["port"].get<int>();
            // The non-const operator[] yields null for a missing key, so a hub started without TLS
            // leaves m_tls_port at 0.
            if ((*ports)["tlsPort"].is_number()) m_tls_port = (*ports)["tlsPort"].get<int>();
        }
    }

    [[nodiscard]] bool running() const { return m_port > 0; }
    [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    [[nodiscard]] std::string tls_origin() const { return "https://127.0.0.1:" + std::to_string(m_tls_port); }

    // One command ({"op": ...}) and its answer.
    Json command(const Json& request) {
        m_node.write_line(request.dump());
        // A closed output or an unreadable line becomes a null Json, so the caller gets no
        // exception here.
        return read_reply().value_or(Json());
    }
    Json requests() {
        auto reply = command({{"op", "requests"}});
        return reply["requests"];
    }
    void clear_requests() { command({{"op", "clear"}}); }
    void add_fault(const Json& fault) { command({{"op", "fault"}, {"fault", fault}}); }
    // The true digest of a served file.
    std::string sha256_of(const std::string& path) {
        const auto reply = command({{"op", "files"}});
        for (const auto& file : reply["files"])
            if (file["path"] == path) return file["sha256"];
        // An empty string means the hub does not list this path.
        return "";
    }

private:
    static std::vector<std::string> arguments(const Json& config, const std::filesystem::path& folder,
                                              const std::optional<TlsFiles>& tls) {
        const auto config_file = folder / "hub-config.json";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // m_node is constructed from the returned arguments.
        std::ofstream(config_file) << config.dump();
        auto script = std::filesystem::path(NORVALESK_SOURCE_DIR) / "tests" / "service" / "hub.mjs";
        std::vector<std::string> list{script.string(), config_file.string()};
        if (tls) list.insert(list.end(), {"--tls", tls->key.string(), tls->certificate.string()});
        return list;
    }

    std::optional<Json> read_reply() {
        auto line = m_node.read_line();
        if (!line) return std::nullopt;
        // With exceptions turned off, malformed text gives a discarded value, which is treated
        // like a missing reply.
        Json parsed = Json::parse(*line, nullptr, false);
        if (parsed.is_discarded()) return std::nullopt;
        return parsed;
    }

    NodeProcess m_node;
    int m_port = 0;
    int m_tls_port = 0;
};

} // namespace norvalesk::testing
