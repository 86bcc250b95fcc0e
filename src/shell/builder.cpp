/*
 * Gathers what the shell is launched with, taking ownership by move. Components and menu listeners
 * accumulate in call order, while setting the dispatcher or start-up hook again replaces the
 * earlier one.
 */
#include "shell/builder.hpp"

namespace norvalesk::shell {

Builder& Builder::add_component(std::unique_ptr<Component> component) {
    components.push_back(std::move(component));
    return *this;
}

Builder& Builder::set_command_dispatcher(CommandDispatcher value) {
    dispatcher = std::move(value);
    return *this;
}

Builder& Builder::set_start_up_hook(StartUpHook hook) {
    start_up_hook = std::move(hook);
    return *this;
}

Builder& Builder::add_menu_listener(MenuListener listener) {
    menu_listeners.push_back(std::move(listener));
    return *this;
}

} // namespace norvalesk::shell
