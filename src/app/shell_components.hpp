#pragma once

namespace norvalesk::shell {
class Builder;
}

namespace norvalesk::app {

// The shell's components in the order it initialises them: global shortcuts, process control,
// self-update, then the overlay window.
void add_components(shell::Builder& builder);

} // namespace norvalesk::app
