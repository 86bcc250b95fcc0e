#include "gate/overlay.hpp"

#include "shell/application.hpp"

namespace norvalesk::gate::overlay {

Status close(shell::Application& app) {
    auto window = app.window("gate-overlay");
    if (!window) return {};
    if (auto closed = window->close(); !closed) return failure("não foi possível fechar o overlay: " + closed.error());
    return {};
}

} // namespace norvalesk::gate::overlay
