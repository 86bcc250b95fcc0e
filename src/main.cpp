#include "app/desktop.hpp"
#include "app/host_switch.hpp"
#include "gate/computer/native_host.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    // Decided before anything else: host mode never touches the shell, the assets or the library.
    if (norvalesk::app::wants_native_host(arguments)) return norvalesk::gate::computer::native_host_main();
    return norvalesk::app::run_desktop(std::move(arguments));
}
