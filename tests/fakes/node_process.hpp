#pragma once

// A Node script started for one test, with pipes to its standard input and output. Ending it
// closes its input, sends SIGTERM and reaps it.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace norvalesk::testing {

class NodeProcess {
public:
    // `arguments` follow "node": the script, then its own arguments.
    explicit NodeProcess(std::vector<std::string> arguments) {
        int input[2], output[2];
        if (::pipe(input) != 0) return;
        if (::pipe(output) != 0) {
            ::close(input[0]);
            ::close(input[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        arguments.insert(arguments.begin(), "node");
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "node", &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_in = ::fdopen(input[1], "w");
        m_out = ::fdopen(output[0], "r");
    }
    NodeProcess(const NodeProcess&) = delete;
    NodeProcess& operator=(const NodeProcess&) = delete;
    ~NodeProcess() {
        if (m_in) std::fclose(m_in);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out) std::fclose(m_out);
    }

    // One line to the script's standard input.
    void write_line(const std::string& line) {
        if (!m_in) return;
        std::fputs((line + "\n").c_str(), m_in);
        std::fflush(m_in);
    }

    // The next line of its standard output, without the line feed; none at its end, or when no
    // line came within the limit (a script that stops answering fails the test, never hangs it).
    std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        if (!m_out || m_pid <= 0) return std::nullopt;
        const int fd = ::fileno(m_out); // read unbuffered: poll must see everything not yet taken
        for (const auto until = std::chrono::steady_clock::now() + limit;;) {
            if (auto end = m_pending.find('\n'); end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left <= std::chrono::milliseconds(0)) return std::nullopt;
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                m_pending.append(buffer, static_cast<std::size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                if (m_pending.empty()) return std::nullopt;
                return std::exchange(m_pending, std::string()); // a last line without its line feed
            }
        }
    }

private:
    pid_t m_pid = -1;
    std::FILE* m_in = nullptr;
    std::FILE* m_out = nullptr;
    std::string m_pending; // read but not yet given out
};

} // namespace norvalesk::testing
