#pragma once

#include "gate/computer/browser_bridge.hpp"
#include "gate/computer/channel.hpp"

#include <atomic>
#include <cstdint>

namespace norvalesk::gate::computer {

// The computer-use feature's shared state, registered with the shell at start-up and handed to
// the computer commands: the channel's generation counter (raised by every channel start and
// stop; a channel whose number is outdated ends silently), the browser bridge, and the services
// each connection's executor acts through. A running channel holds it, so it outlives them all.
class ComputerUseState {
public:
    ComputerUseState();
    ComputerUseState(const ComputerUseState&) = delete;
    ComputerUseState& operator=(const ComputerUseState&) = delete;

    [[nodiscard]] std::atomic<std::uint64_t>& generation() { return m_generation; }
    [[nodiscard]] browser_bridge::BrowserBridge& bridge() { return m_bridge; }
    [[nodiscard]] channel::ServiceRegistry& services() { return m_services; }

private:
    std::atomic<std::uint64_t> m_generation{0};
    browser_bridge::BrowserBridge m_bridge;
    channel::ServiceRegistry m_services;
};

} // namespace norvalesk::gate::computer
