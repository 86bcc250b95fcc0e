#pragma once

#include "support/fd.hpp"
#include "support/result.hpp"

#include <cstdint>
#include <vector>

namespace norvalesk::google_login {

struct LocalhostListeners {
    std::vector<support::UniqueFd> listeners; // 127.0.0.1 first, then ::1 where the machine has it
    std::uint16_t port = 0;
};

// Listeners at one port the system chooses on every address "localhost" names. The browser is
// sent to "localhost", which resolves to ::1 before 127.0.0.1: holding only one of them would
// let another user who took the port on the other get the sign-in. Both are bound before either
// listens, and a port already held on either address means another port. A machine without ::1
// has only 127.0.0.1 to hold. Non-blocking and close-on-exec.
[[nodiscard]] Result<LocalhostListeners> listen_on_localhost();

} // namespace norvalesk::google_login
