#pragma once

// Programs the audio suites start (sox, paplay), without a shell and never waited on forever.
#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace norvalesk::testing {

// Runs a program without a shell; gives its pid, or -1 when it could not start.
inline pid_t spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The program's exit status; -1 when it failed to start, died of a signal, or ran past the limit
// (then it is killed, so a stuck player cannot hang the test).
inline int wait_for(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(30)) {
    if (pid <= 0) return -1;
    int status = 0;
    for (const auto until = std::chrono::steady_clock::now() + limit;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() >= until) {
            ADD_FAILURE() << "process " << pid << " still running after " << limit.count() << " s; killed";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace norvalesk::testing
