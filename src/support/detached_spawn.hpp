#pragma once

#include "support/result.hpp"

#include <string>
#include <vector>

namespace norvalesk::support {

// Starts `arguments[0]` (found on PATH unless it holds a slash) with the given arguments and does
// not wait for it. The program is started by a short-lived intermediate child, so it is never a
// child of this process: nothing has to reap it, and no thread waits for it. The error is the
// system's text of what stopped the start ("No such file or directory").
[[nodiscard]] Status spawn_detached(const std::vector<std::string>& arguments);

} // namespace norvalesk::support
