#pragma once

// Runs the stand-in model hub (tests/service/hub.mjs) for one test and talks to it over its
// standard input and output.

#include "support/json.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace norvalesk::testing {

class ModelHub {
public:
    struct Tls {
        std::filesystem::path key;
        std::filesystem::path certificate;
    };

    // `config` is the hub's configuration (repo, revision, files, extraEntries, faults).
    ModelHub(const Json& config, const std::filesystem::path& folder, std::optional<Tls> tls = std::nullopt) {
        const auto config_file = folder / "hub-config.json";
        std::ofstream(config_file) << config.dump();
        auto script = std::filesystem::path(__FILE__).parent_path().parent_path() / "service" / "hub.mjs";
        int input[2], output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<std::string> arguments{"node", script.string(), config_file.string()};
        if (tls) arguments.insert(arguments.end(), {"--tls", tls->key.string(), tls->certificate.string()});
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "node", &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_in = ::fdopen(input[1], "w");
        m_out = ::fdopen(output[0], "r");
        if (auto ports = read_reply()) {
            m_port = (*ports)["port"].get<int>();
            if ((*ports)["tlsPort"].is_number()) m_tls_port = (*ports)["tlsPort"].get<int>();
        }
    }
    ModelHub(const ModelHub&) = delete;
    ModelHub& operator=(const ModelHub&) = delete;
    ~ModelHub() {
        if (m_in) std::fclose(m_in);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out) std::fclose(m_out);
    }

    [[nodiscard]] bool running() const { return m_port > 0; }
    [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    [[nodiscard]] std::string tls_origin() const { return "https://127.0.0.1:" + std::to_string(m_tls_port); }

    // One command ({"op": ...}) and its answer.
    Json command(const Json& request) {
        if (!m_in) return Json();
        std::fputs((request.dump() + "\n").c_str(), m_in);
        std::fflush(m_in);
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
        return "";
    }

private:
    std::optional<Json> read_reply() {
        if (!m_out) return std::nullopt;
        char* line = nullptr;
        std::size_t capacity = 0;
        const auto length = ::getline(&line, &capacity, m_out);
        std::optional<Json> reply;
        if (length > 0) {
            Json parsed = Json::parse(std::string(line, static_cast<std::size_t>(length)), nullptr, false);
            if (!parsed.is_discarded()) reply = std::move(parsed);
        }
        std::free(line);
        return reply;
    }

    pid_t m_pid = -1;
    std::FILE* m_in = nullptr;
    std::FILE* m_out = nullptr;
    int m_port = 0;
    int m_tls_port = 0;
};

} // namespace norvalesk::testing
