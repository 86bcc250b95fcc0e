/*
 * Takes one invocation from a page, decides by its name and origin who may answer it, and sees
 * that an unrecognised name is rejected. Names with the plugin prefix pass the permission table
 * and are split into module and operation for route_builtin; other names go to the dispatcher, and
 * only from the program's own pages. The handlers share one convention: true means the handler has
 * taken charge of the reply, false means the reply is untouched and the caller must reject it.
 */
#include "shell/router.hpp"

#include "support/text.hpp"

namespace norvalesk::shell {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";
// The version of this shell, answered to pages that ask which shell hosts them.
constexpr std::string_view shell_version = "1.0.0";

Json size_json(Size size) { return Json{{"width", size.width}, {"height", size.height}}; }
Json position_json(Position position) { return Json{{"x", position.x}, {"y", position.y}}; }

// For operations that have no value to return: success reaches the page as null.
void answer_status(Invocation& invocation, const Status& status) {
    if (status)
        invocation.reply.resolve(Json(nullptr));
    else
        invocation.reply.reject(status.error());
}

} // namespace

// The application, the component list and the event registry are held by reference and must
// outlive the router. Components added to the list later are therefore found too.
Router::Router(Application& app, std::vector<std::unique_ptr<Component>>& components, CommandDispatcher dispatcher,
               EventRegistry& events)
    : m_app(app), m_components(components), m_dispatcher(std::move(dispatcher)), m_events(events) {}

void Router::route(Invocation invocation, config::CallerOrigin origin) {
    std::string_view name = invocation.command;
    if (name.starts_with(plugin_prefix)) {
        // Checked on the full name before it is split, so a page without permission gets the same
        // refusal whether or not the operation exists.
        if (!m_app.context().permissions.allows(name, invocation.window_label, origin)) {
            invocation.reply.reject(config::not_allowed_by_acl(name));
            return;
        }
        auto rest = name.substr(plugin_prefix.size());
        // "plugin:window|close" has become "window|close" here; the bar at index 6 gives module
        // "window" and operation "close". Only the first bar separates, so a later one stays in
        // the operation.
        auto bar = rest.find('|');
        if (bar == std::string_view::npos) {
            invocation.reply.reject(command_not_found(name));
            return;
        }
        route_builtin(rest.substr(0, bar), rest.substr(bar + 1), invocation);
        return;
    }
    // Other origins get the answer an unknown command gets, so they cannot tell which commands
    // exist.
    if (origin != config::CallerOrigin::OwnPage) {
        invocation.reply.reject(command_not_found(name));
        return;
    }
    // Commands can count on an object, even when the page sent null or a list. The built-in
    // operations get the arguments unchanged, which is why run_event_operation tests for an object
    // itself.
    if (!invocation.args.is_object()) invocation.args = Json::object();
    // A copy, so that the rejection below still has the name whatever the dispatcher does with the
    // invocation.
    std::string command = invocation.command;
    // An empty dispatcher counts as one that knows no command.
    if (!m_dispatcher || !m_dispatcher(m_app, invocation)) invocation.reply.reject(command_not_found(command));
}

// The three built-in modules are tested first, so a component that names itself "app", "event" or
// "window" is never asked. Of several components with one module name, only the first is asked.
void Router::route_builtin(std::string_view module, std::string_view operation, Invocation& invocation) {
    bool handled = false;
    if (module == "app")
        handled = run_app_operation(operation, invocation);
    else if (module == "event")
        handled = run_event_operation(operation, invocation);
    else if (module == "window")
        handled = run_window_operation(operation, invocation);
    else
        for (auto& component : m_components)
            if (component->module() == module) {
                handled = component->handle(m_app, operation, invocation);
                break;
            }
    if (!handled) invocation.reply.reject(command_not_found(invocation.command));
}

bool Router::run_app_operation(std::string_view operation, Invocation& invocation) {
    const auto& package = m_app.context().package;
    if (operation == "name")
        invocation.reply.resolve(Json(package.name));
    else if (operation == "version")
        invocation.reply.resolve(Json(package.version));
    else if (operation == "identifier")
        invocation.reply.resolve(Json(package.identifier));
    else if (operation == "shell_version")
        invocation.reply.resolve(Json(shell_version));
    else if (operation == "supports_multiple_windows")
        invocation.reply.resolve(Json(true));
    else
        return false;
    return true;
}

bool Router::run_event_operation(std::string_view operation, Invocation& invocation) {
    const auto& args = invocation.args;
    if (operation == "listen") {
        if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
            // True although the request failed: the operation was recognised and answered, and
            // false would make route_builtin reject a second time.
            invocation.reply.reject(invalid_argument(invocation.command, "event", "expected a string"));
            return true;
        }
        auto id = m_events.listen(invocation.window_label, args["event"].get<std::string>());
        invocation.reply.resolve(Json(id));
        return true;
    }
    if (operation == "unlisten") {
        // The unsigned test refuses -1 and 1.5, so the conversion below cannot wrap or cut off a
        // value.
        if (!args.is_object() || !args.contains("eventId") || !args["eventId"].is_number_unsigned()) {
            invocation.reply.reject(invalid_argument(invocation.command, "eventId", "expected an unsigned integer"));
            return true;
        }
        m_events.unlisten(invocation.window_label, args["eventId"].get<std::uint64_t>());
        invocation.reply.resolve(Json(nullptr));
        return true;
    }
    // Emitting from pages is not offered: events flow from native code to pages only.
    return false;
}

bool Router::run_window_operation(std::string_view operation, Invocation& invocation) {
    // Whatever label the arguments name, a page acts only on its own window.
    auto window = m_app.window(invocation.window_label);
    // Tested before the operation's name, so an unknown operation from a vanished window also
    // reports the window.
    if (!window) {
        invocation.reply.reject(concat("window not found: ", invocation.window_label));
        return true;
    }
    auto& reply = invocation.reply;
    if (operation == "title") reply.resolve(Json(window->title()));
    else if (operation == "inner_size") reply.resolve(size_json(window->inner_size()));
    else if (operation == "outer_size") reply.resolve(size_json(window->outer_size()));
    else if (operation == "inner_position") reply.resolve(position_json(window->inner_position()));
    else if (operation == "outer_position") reply.resolve(position_json(window->outer_position()));
    else if (operation == "scale_factor") reply.resolve(Json(window->scale_factor()));
    else if (operation == "is_focused") reply.resolve(Json(window->is_focused()));
    else if (operation == "is_visible") reply.resolve(Json(window->is_visible()));
    else if (operation == "is_maximized") reply.resolve(Json(window->is_maximized()));
    else if (operation == "is_minimized") reply.resolve(Json(window->is_minimized()));
    else if (operation == "is_decorated") reply.resolve(Json(window->is_decorated()));
    else if (operation == "is_resizable") reply.resolve(Json(window->is_resizable()));
    else if (operation == "is_always_on_top") reply.resolve(Json(window->is_always_on_top()));
    else if (operation == "close") answer_status(invocation, window->close());
    else if (operation == "start_dragging") answer_status(invocation, window->start_dragging());
    else if (operation == "internal_toggle_maximize") answer_status(invocation, window->toggle_maximize());
    else return false;
    return true;
}

} // namespace norvalesk::shell
