#pragma once

#include "gate/computer/accessibility.hpp"
#include "gate/computer/effect_backend.hpp"
#include "gate/computer/tool_lane.hpp"
#include "shell/application.hpp"
#include "support/json.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace norvalesk::gate::computer::channel {

inline constexpr std::string_view event_name = "computer-channel";

// What each connection's executor acts through. Start-up installs the platform backend and the
// browser bridge; until then every desktop tool is refused for missing permissions.
struct Services {
    std::shared_ptr<EffectBackend> backend;
    std::shared_ptr<Accessibility> ax;
    std::shared_ptr<BrowserLane> lane;
};
void install_services(Services services);
// Opens the platform's desktop on first use, on the first channel's thread rather than at
// start-up; what it returns is installed over the unavailable services. An opener that gives no
// backend is asked again by the next channel that starts.
void install_desktop_opener(std::function<Services()> opener);
[[nodiscard]] Services installed_services();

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

// computer_channel_start: raises GENERATION, serves the channel on a detached thread of its own
// and returns at once; every outcome arrives as the "computer-channel" event.
void start(shell::Application& app, std::string url, std::string token, std::optional<std::string> dev_user_id,
           std::optional<std::string> dev_organization_id);
// The same with explicit services and timing (tests).
void start_with(shell::Application& app, ConnectRequest request, Services services, Timing timing = {});

// The whole life of one connection, on the calling thread.
void run(shell::Application& app, const ConnectRequest& request, std::uint64_t generation, const Services& services,
         Timing timing = {});

void emit(shell::Application& app, std::string_view status, Json detail);

} // namespace norvalesk::gate::computer::channel
