#pragma once

#include "support/result.hpp"

namespace norvalesk::shell {
class Application;
}

namespace norvalesk::meetings {

// Start-up of the meetings feature: folders under the application data folder, the library
// with its schema, the repair of recordings an earlier process left open, the model manager,
// and `MeetingsState` registered with the shell. Nothing is registered on failure.
[[nodiscard]] Status manage(shell::Application& app);

} // namespace norvalesk::meetings
