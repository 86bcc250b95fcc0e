#pragma once

#include "config/context.hpp"
#include "shell/application.hpp"
#include "shell/component.hpp"
#include "shell/invocation.hpp"
#include "shell/menu.hpp"
#include "support/result.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvalesk::shell {

// Answers whether it handled the invocation; unhandled names get the shell's not-found error.
using CommandDispatcher = std::function<bool(Application&, Invocation&)>;
using StartUpHook = std::function<Status(Application&)>;
using MenuListener = std::function<void(Application&, const MenuEvent&)>;

struct LaunchOptions {
    std::vector<std::string> arguments; // the process arguments, program path first
    bool automation = false;            // lets WebKitWebDriver drive the windows
    // Receives the https addresses that a page's links ask for; the view itself stays put.
    std::function<void(const std::string& address)> open_in_system_browser;
};

class Builder {
public:
    Builder& add_component(std::unique_ptr<Component> component);
    Builder& set_command_dispatcher(CommandDispatcher dispatcher);
    Builder& set_start_up_hook(StartUpHook hook);
    Builder& add_menu_listener(MenuListener listener);

    // Runs the event loop until the application quits. Fails when the shell cannot start.
    [[nodiscard]] Status run(config::AppContext context, LaunchOptions options);

    std::vector<std::unique_ptr<Component>> components;
    CommandDispatcher dispatcher;
    StartUpHook start_up_hook;
    std::vector<MenuListener> menu_listeners;
};

} // namespace norvalesk::shell
