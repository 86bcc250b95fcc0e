#include "shell/process_component.hpp"

#include "shell/application.hpp"

namespace norvalesk::shell {

bool ProcessComponent::handle(Application& app, std::string_view operation, Invocation& invocation) {
    if (operation != "restart") return false;
    // Only returns when the program could not be started again.
    auto status = app.restart();
    if (status)
        invocation.reply.resolve(Json(nullptr));
    else
        invocation.reply.reject(status.error());
    return true;
}

} // namespace norvalesk::shell
