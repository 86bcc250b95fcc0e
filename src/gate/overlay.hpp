#pragma once

#include "support/result.hpp"

namespace norvalesk::shell {
class Application;
}

namespace norvalesk::gate::overlay {

// Asks the overlay window, if there is one, to close as by its own close control.
Status close(shell::Application& app);

} // namespace norvalesk::gate::overlay
