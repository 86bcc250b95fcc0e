#include "app/open_external.hpp"

#include "support/thread_name.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <system_error>
#include <thread>

extern char** environ;

namespace norvalesk::app {

Status open_in_system_browser(const std::string& url) {
    // No shell is involved: the address is one argument, whatever characters it holds.
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) return failure(std::system_category().message(error));
    // The exit status does not matter, but the child must not linger as a zombie.
    std::thread([pid] {
        support::set_thread_name("browser-reaper");
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return {};
}

Status open_external(const std::string& url) {
    if (!url.starts_with("https://")) return failure("only https URLs can be opened");
    return open_in_system_browser(url);
}

} // namespace norvalesk::app
