#pragma once

// Runs tests/service/release/server.mjs over a folder and tells its port.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace norvalesk::testing {

class ReleaseServer {
public:
    struct Tls {
        std::filesystem::path key;
        std::filesystem::path certificate;
    };

    explicit ReleaseServer(const std::filesystem::path& root, std::optional<Tls> tls = std::nullopt)
        : m_scheme(tls ? "https" : "http") {
        auto script = std::filesystem::path(__FILE__).parent_path().parent_path() / "service" / "release" / "server.mjs";
        int input[2], output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<std::string> arguments{"node", script.string(), root.string()};
        if (tls) arguments.insert(arguments.end(), {"--tls", tls->key.string(), tls->certificate.string()});
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "node", &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_stdin = input[1];
        std::string line;
        char c = 0;
        while (m_pid > 0 && ::read(output[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(output[0]);
        if (!line.empty()) m_port = std::stoi(line);
    }
    ReleaseServer(const ReleaseServer&) = delete;
    ReleaseServer& operator=(const ReleaseServer&) = delete;
    ~ReleaseServer() {
        if (m_stdin >= 0) ::close(m_stdin);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    std::optional<int> port() const { return m_port; }
    std::string url(const std::string& path) const {
        return m_scheme + "://127.0.0.1:" + std::to_string(m_port.value_or(0)) + path;
    }

private:
    std::string m_scheme;
    pid_t m_pid = -1;
    int m_stdin = -1;
    std::optional<int> m_port;
};

} // namespace norvalesk::testing
