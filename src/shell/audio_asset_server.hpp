#pragma once

#include "support/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace norvalesk::shell {

struct AudioAssetServerOptions {
    // A request head must be complete this long after the server starts waiting for it, so a silent
    // connection, or one kept alive with nothing more to ask, gives its slot back soon.
    std::chrono::milliseconds head_timeout{std::chrono::seconds(10)};
    // A connection that reads nothing of an answer for this long is closed.
    std::chrono::milliseconds idle_timeout{std::chrono::seconds(30)};
    // Connections served at once; further ones wait to be accepted until one of these ends.
    std::size_t max_connections = 32;
};

// Serves recordings below one folder to the pages' <audio> elements over loopback HTTP,
// since WebKitGTK's media player cannot read the app's own scheme. Addresses are
// "http://127.0.0.1:PORT/TOKEN/<absolute path as one percent-encoded segment>"; the token
// is random per run, so other local programs and web sites cannot reach the files, and only
// processes of this user are served at all. GET and HEAD only, single byte ranges, one thread
// ("asset-server") for all connections and one ("asset-peers") that asks the kernel whose each
// new connection is.
class AudioAssetServer {
public:
    [[nodiscard]] static Result<std::unique_ptr<AudioAssetServer>> start(std::filesystem::path scope_root,
                                                                         AudioAssetServerOptions options = {});

    AudioAssetServer(const AudioAssetServer&) = delete;
    AudioAssetServer& operator=(const AudioAssetServer&) = delete;
    ~AudioAssetServer();

    [[nodiscard]] std::string url_for(const std::filesystem::path& file) const;
    [[nodiscard]] std::uint16_t port() const { return m_port; }
    [[nodiscard]] const std::string& token() const { return m_token; }
    // "http://127.0.0.1:PORT/TOKEN/"
    [[nodiscard]] const std::string& base_url() const { return m_base_url; }

private:
    struct Engine;

    AudioAssetServer(std::unique_ptr<Engine> engine, std::uint16_t port, std::string token);

    std::unique_ptr<Engine> m_engine;
    std::uint16_t m_port;
    std::string m_token;
    std::string m_base_url;
};

} // namespace norvalesk::shell
