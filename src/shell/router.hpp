#pragma once

#include "config/permissions.hpp"
#include "shell/application.hpp"
#include "shell/builder.hpp"
#include "shell/component.hpp"
#include "shell/event_registry.hpp"
#include "shell/invocation.hpp"

#include <memory>
#include <vector>

namespace norvalesk::shell {

// Routes every invocation from a page: "plugin:<module>|<operation>" names go through the
// permission table to the shell's built-in operations or a component; all other names go
// to the program's command dispatcher. Runs on the main thread.
class Router {
public:
    Router(Application& app, std::vector<std::unique_ptr<Component>>& components, CommandDispatcher dispatcher,
           EventRegistry& events);

    void route(Invocation invocation, config::CallerOrigin origin);

private:
    void route_builtin(std::string_view module, std::string_view operation, Invocation& invocation);
    bool run_app_operation(std::string_view operation, Invocation& invocation);
    bool run_event_operation(std::string_view operation, Invocation& invocation);
    bool run_window_operation(std::string_view operation, Invocation& invocation);

    Application& m_app;
    std::vector<std::unique_ptr<Component>>& m_components;
    CommandDispatcher m_dispatcher;
    EventRegistry& m_events;
};

} // namespace norvalesk::shell
