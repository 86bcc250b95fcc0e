/*
 * Starts a program that the caller never has to wait for, yet still reports why it could not
 * start. The program is looked up and its arguments are laid out before a double fork; the
 * intermediate child exits and is reaped here, while the grandchild runs the program. A pipe
 * carries the errno of a failed fork or exec back to the caller.
 */
#include "support/detached_spawn.hpp"

#include "support/fd.hpp"
#include "support/text.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

extern char** environ;

namespace norvalesk::support {

namespace {

// Resolved before forking: between fork and exec only async-signal-safe calls may run.
std::optional<std::string> find_program(const std::string& name, int& error) {
    // The answer when no folder has the program; a candidate refused with EACCES replaces it, so a
    // file that exists but may not be run is reported as such.
    error = ENOENT;
    if (name.empty()) return std::nullopt;
    // A name with a slash is taken as a path and not checked here; execve reports if it is
    // missing.
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    // The bound is inclusive so that an empty last entry counts: "/bin:" is searched as "/bin" and
    // then ".".
    for (std::size_t start = 0; start <= folders.size();) {
        auto end = folders.find(':', start);
        if (end == std::string_view::npos) end = folders.size();
        auto folder = folders.substr(start, end - start);
        std::string candidate = concat(folder.empty() ? std::string_view(".") : folder, "/", name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (errno == EACCES) error = EACCES;
        start = end + 1;
    }
    return std::nullopt;
}

// Only async-signal-safe calls: the parent may run other threads.
[[noreturn]] void report_and_exit(int pipe_out, int error) {
    (void)!::write(pipe_out, &error, sizeof error);
    ::_exit(127);
}

} // namespace

Status spawn_detached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return failure(std::system_category().message(EINVAL));
    int not_found = 0;
    auto program = find_program(arguments[0], not_found);
    if (!program) return failure(std::system_category().message(not_found));
    // Borrows the strings of the arguments, which outlive the forks, and is built now because
    // allocating in the child would not be async-signal-safe.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The grandchild writes why its exec failed; a successful exec closes the pipe with nothing written.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return failure(std::system_category().message(errno));
    UniqueFd from_child(ends[0]);
    UniqueFd to_parent(ends[1]);

    pid_t intermediate = ::fork();
    if (intermediate < 0) return failure(std::system_category().message(errno));
    if (intermediate == 0) {
        // The second fork leaves the program with a parent that exits at once, so this process
        // never has to reap it.
        pid_t grandchild = ::fork();
        if (grandchild < 0) report_and_exit(to_parent.get(), errno);
        if (grandchild == 0) {
            ::execve(program->c_str(), argv.data(), environ);
            report_and_exit(to_parent.get(), errno);
        }
        ::_exit(0);
    }
    // The parent's own write end must go first, or the read below would never see the end of the
    // pipe and would block after a successful exec.
    to_parent.reset();
    // The intermediate child ends at once; its grandchild now belongs to init (or a subreaper).
    while (::waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {}

    int error = 0;
    ssize_t got;
    while ((got = ::read(from_child.get(), &error, sizeof error)) < 0 && errno == EINTR) {}
    // A whole int is the errno from a child; 0 bytes mean that exec closed the pipe.
    if (got == static_cast<ssize_t>(sizeof error)) return failure(std::system_category().message(error));
    return {};
}

} // namespace norvalesk::support
