/*
 * Builds the computer-use state, gives it the function that opens the desktop, and registers it
 * with the application. The opener goes in first, since registering moves the state away.
 */
#include "app/computer_desktop.hpp"

#include "gate/computer/channel.hpp"
#include "gate/computer/computer_use_state.hpp"
#include "gate/computer/linux/ax_atspi_accessibility.hpp"
#include "gate/computer/linux/linux_backend.hpp"
#include "shell/application.hpp"

#include <cstdio>

namespace norvalesk::app {

Status manage_computer_use(shell::Application& app) {
    namespace computer = gate::computer;
    auto state = std::make_shared<computer::ComputerUseState>();
    state->services().install_desktop_opener([]() -> computer::channel::Services {
        auto ax = computer::ax::AtspiAccessibility::open();
        auto backend = computer::x11::LinuxBackend::open(ax);
        if (!backend) {
            // Until a later channel start opens the display, the desktop tools answer that access is missing.
            std::fprintf(stderr, "[computer] the desktop could not be opened: %s\n", backend.error().c_str());
            // Empty services stand for a desktop that did not open, so the failure stays out of
            // start-up.
            return {};
        }
        // The backend was given ax above, so ax may be moved only now.
        return {std::move(*backend), std::move(ax), nullptr};
    });
    if (!app.state().manage(std::move(state))) return failure("o estado do Computer Use já estava registrado");
    return {};
}

} // namespace norvalesk::app
