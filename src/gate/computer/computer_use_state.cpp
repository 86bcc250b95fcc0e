#include "gate/computer/computer_use_state.hpp"

namespace norvalesk::gate::computer {

namespace {

browser_bridge::BridgeOptions counted_on(const std::atomic<std::uint64_t>& generation) {
    browser_bridge::BridgeOptions options;
    options.channel_generation = &generation;
    return options;
}

} // namespace

// The registry's lane is the bridge itself, which lives exactly as long as the registry.
ComputerUseState::ComputerUseState()
    : m_bridge(counted_on(m_generation)), m_services(std::shared_ptr<BrowserLane>(&m_bridge, [](BrowserLane*) {})) {}

} // namespace norvalesk::gate::computer
