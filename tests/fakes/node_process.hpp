#pragma once

// A Node script started for one test, with pipes to its standard input and output. Ending it
// closes its input, sends SIGTERM and reaps it.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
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

    // The next line of its standard output, without the line feed; none at its end.
    std::optional<std::string> read_line() {
        if (!m_out || m_pid <= 0) return std::nullopt;
        char* line = nullptr;
        std::size_t capacity = 0;
        const auto length = ::getline(&line, &capacity, m_out);
        std::optional<std::string> text;
        if (length > 0) {
            text.emplace(line, static_cast<std::size_t>(length));
            if (text->ends_with('\n')) text->pop_back();
        }
        std::free(line);
        return text;
    }

private:
    pid_t m_pid = -1;
    std::FILE* m_in = nullptr;
    std::FILE* m_out = nullptr;
};

} // namespace norvalesk::testing
