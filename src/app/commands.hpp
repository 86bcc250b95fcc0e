#pragma once

#include "shell/application.hpp"
#include "shell/invocation.hpp"

#include <span>
#include <string_view>

namespace norvalesk::app {

enum class Runs { Main, Task };

struct CommandInfo {
    std::string_view name;
    Runs runs;
};

// The program's own commands, in table order.
std::span<const CommandInfo> command_table();

// The single entry for the program's own commands: false when the name is not one of them.
bool dispatch_command(shell::Application& app, shell::Invocation& invocation);

} // namespace norvalesk::app
