#include "app/desktop.hpp"
#include "app/host_switch.hpp"
#include "gate/computer/native_host.hpp"
#include "support/allocator.hpp"

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    norvalesk::support::keep_freed_memory();
    // A peer that goes away (browser, extension, page) must end a write, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments(argv, argv + argc);
    // Decided before anything else: host mode never touches the shell, the assets or the library.
    if (norvalesk::app::wants_native_host(arguments)) return norvalesk::gate::computer::native_host_main();
    return norvalesk::app::run_desktop(std::move(arguments));
}
