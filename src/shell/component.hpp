#pragma once

#include "shell/invocation.hpp"

#include <string_view>

namespace norvalesk::shell {

class Application;

// A shell module whose operations pages call as "plugin:<module>|<operation>".
class Component {
public:
    virtual ~Component() = default;

    [[nodiscard]] virtual std::string_view module() const = 0;
    virtual void install(Application&) {}
    // Runs an operation that the permission table allowed; false when the module has no such operation.
    virtual bool handle(Application& app, std::string_view operation, Invocation& invocation) = 0;
};

} // namespace norvalesk::shell
