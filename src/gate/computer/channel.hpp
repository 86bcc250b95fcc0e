#pragma once

#include "gate/computer/accessibility.hpp"
#include "gate/computer/effect_backend.hpp"
#include "gate/computer/tool_lane.hpp"
#include "shell/application.hpp"
#include "support/json.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace norvalesk::gate::computer {
class ComputerUseState;
} // namespace norvalesk::gate::computer

namespace norvalesk::gate::computer::channel {

inline constexpr std::string_view event_name = "computer-channel";

// What each connection's executor acts through. Start-up installs the platform backend and the
// browser bridge; until then every desktop tool is refused for missing permissions.
struct Services {
    std::shared_ptr<EffectBackend> backend;
    std::shared_ptr<Accessibility> ax;
    std::shared_ptr<BrowserLane> lane;
};

// The services installed so far, starting from the unavailable desktop and the given lane.
class ServiceRegistry {
public:
    explicit ServiceRegistry(std::shared_ptr<BrowserLane> lane);
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    // Replaces each service that `services` holds.
    void install(Services services);
    // Opens the platform's desktop on first use, on the first channel's thread rather than at
    // start-up; what it returns is installed over the unavailable services. An opener that gives
    // no backend is asked again by the next channel that starts.
    void install_desktop_opener(std::function<Services()> opener);
    [[nodiscard]] Services installed();

private:
    std::mutex m_services_mutex;
    Services m_services;
    // Held while the desktop opens, so a second channel waits for it instead of seeing none.
    std::mutex m_opener_mutex;
    std::function<Services()> m_pending_opener;
};

// The number of one channel start and the counter that every later start and stop raises: the
// connection is the current one while the two agree.
struct Generation {
    const std::atomic<std::uint64_t>* counter = nullptr;
    std::uint64_t number = 0;
    [[nodiscard]] bool current() const { return counter->load(std::memory_order_seq_cst) == number; }
};

struct ConnectRequest {
    std::string url;
    std::string token;
    std::optional<std::string> dev_user_id;
    std::optional<std::string> dev_organization_id;
};

struct Timing {
    std::chrono::milliseconds tick{500};
    std::chrono::milliseconds connect_timeout{20'000};
};

// computer_channel_start: raises the state's generation, serves the channel on a detached thread
// of its own (which holds the state) and returns at once; every outcome arrives as the
// "computer-channel" event.
void start(shell::Application& app, std::shared_ptr<ComputerUseState> state, ConnectRequest request);
// The same with explicit services and timing, counted on `generation`, which must outlive the
// channel (tests).
void start_with(shell::Application& app, std::atomic<std::uint64_t>& generation, ConnectRequest request,
                Services services, Timing timing = {});

// The whole life of one connection, on the calling thread.
void run(shell::Application& app, const ConnectRequest& request, Generation generation, const Services& services,
         Timing timing = {});

void emit(shell::Application& app, std::string_view status, Json detail);

} // namespace norvalesk::gate::computer::channel
