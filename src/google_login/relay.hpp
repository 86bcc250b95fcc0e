#pragma once

#include "google_login/outcome_channel.hpp"
#include "google_login/relay_config.hpp"
#include "support/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvalesk::google_login {

// Time limits of one relay; tests shorten them.
struct RelayLimits {
    std::chrono::milliseconds lifetime{std::chrono::seconds(600)};
    std::chrono::milliseconds poll_interval{50};
    std::chrono::milliseconds read_timeout{std::chrono::seconds(5)};
    // The request head must have arrived this long after the connection was accepted.
    std::chrono::milliseconds head_deadline{std::chrono::seconds(5)};
    // One connection may not take longer than this, however slowly it trickles in.
    std::chrono::milliseconds connection_deadline{std::chrono::seconds(15)};
    // Connections served at once; further ones wait to be accepted until one of these ends.
    std::size_t max_connections = 8;
};

struct StartedRelay {
    std::uint16_t port = 0;
    OutcomeReceiver outcome;
};

// Validates the call, binds 127.0.0.1 and ::1 at one port the system chooses and starts the server
// thread.
// Nothing is bound when a check fails. Only processes of this user are served (another user of the
// machine could read the state and post a token of their own), each connection on its own thread.
[[nodiscard]] Result<StartedRelay> start(std::string_view config, std::string_view state, RelayLimits limits = {});

// Writes one complete answer and shuts down the sending direction; write failures are ignored.
void respond(int connection, std::string_view status, std::string_view content_type, std::string_view body);

} // namespace norvalesk::google_login
