/*
 * Describes the main window, runs the start-up steps in order and routes menu events. The window
 * is created last, so the menu is set and both manage calls have succeeded before its page can
 * load.
 */
#include "app/start_up.hpp"

#include "app/computer_desktop.hpp"
#include "app/menu.hpp"
#include "gate/panel.hpp"
#include "meetings/manage.hpp"

namespace norvalesk::app {

shell::WindowOptions main_window_options() {
    shell::WindowOptions options;
    options.label = "main";
    options.page = "login.html";
    options.title = "Norvalesk";
    options.inner_size = {1280, 800};
    options.min_inner_size = shell::Size{960, 640};
    return options;
}

Status start_up_hook(shell::Application& app) {
    NV_TRY_STATUS(app.set_menu(menu()));
    NV_TRY_STATUS(meetings::manage(app));
    NV_TRY_STATUS(manage_computer_use(app));
    NV_TRY(app.create_window(main_window_options()));
    return {};
}

void handle_menu_event(shell::Application& app, const shell::MenuEvent& event) {
    // Events with another id are ignored here.
    if (event.id == gate_panel_menu_id) gate::panel::open(app);
}

} // namespace norvalesk::app
