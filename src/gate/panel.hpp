#pragma once

namespace norvalesk::shell {
class Application;
}

namespace norvalesk::gate::panel {

// Focuses the gate panel, or opens it on "gate.html". Failures are dropped: choosing the
// menu item again simply tries again.
void open(shell::Application& app);

} // namespace norvalesk::gate::panel
