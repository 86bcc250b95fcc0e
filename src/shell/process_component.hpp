#pragma once

#include "shell/component.hpp"

namespace norvalesk::shell {

// "plugin:process|restart": re-executes the installed program. Exiting is deliberately not offered.
class ProcessComponent final : public Component {
public:
    [[nodiscard]] std::string_view module() const override { return "process"; }
    bool handle(Application& app, std::string_view operation, Invocation& invocation) override;
};

} // namespace norvalesk::shell
