#pragma once

#include "support/fd.hpp"
#include "support/unix_socket.hpp"

#include <chrono>
#include <optional>

namespace norvalesk::gate::computer::browser_bridge {

using Clock = std::chrono::steady_clock;
// An overall deadline across every read or write of one exchange; none waits forever.
using Deadline = std::optional<Clock::time_point>;

inline Deadline deadline_after(std::chrono::milliseconds span) { return Clock::now() + span; }

// The descriptor and socket helpers the bridge, the host and their files share with the app.
using support::Blocking;
using support::connect_unix;
using support::duplicate;
using support::errno_text;
using support::listen_unix;
using support::peer_uid;
using support::set_blocking;
using support::UniqueFd;

} // namespace norvalesk::gate::computer::browser_bridge
