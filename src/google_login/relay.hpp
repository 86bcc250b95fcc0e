#pragma once

#include "google_login/outcome_channel.hpp"
#include "google_login/relay_config.hpp"
#include "support/result.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvalesk::google_login {

// Time limits of one relay; tests shorten them.
struct RelayLimits {
    std::chrono::milliseconds lifetime{std::chrono::seconds(600)};
    std::chrono::milliseconds poll_interval{50};
    std::chrono::milliseconds read_timeout{std::chrono::seconds(5)};
    // One connection may not hold the server longer than this, however slowly it trickles in.
    std::chrono::milliseconds connection_deadline{std::chrono::seconds(15)};
};

struct StartedRelay {
    std::uint16_t port = 0;
    OutcomeReceiver outcome;
};

// Validates the call, binds 127.0.0.1 at a port the system chooses and starts the server thread.
// Nothing is bound when a check fails.
[[nodiscard]] Result<StartedRelay> start(std::string_view config, std::string_view state, RelayLimits limits = {});

// Writes one complete answer and shuts down the sending direction; write failures are ignored.
void respond(int connection, std::string_view status, std::string_view content_type, std::string_view body);

} // namespace norvalesk::google_login
