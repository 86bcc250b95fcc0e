/*
 * Ties windows, menu, page events and commands together over GTK's main loop. create prepares the
 * folders, the optional recordings server and the web engine; run then installs the components,
 * lets the start-up hook open windows from inside the loop, and returns after the loop ends.
 * Windows report back by label, which is also the key to their listeners in m_events. Work that
 * might destroy the object calling it is posted to m_queue, so it runs after that caller has
 * returned.
 */
#include "shell/gtk/gtk_application.hpp"

#include "config/csp.hpp"
#include "shell/gtk/app_paths.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/bridge_script.hpp"
#include "shell/paths.hpp"
#include "support/text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace norvalesk::shell::gtk {

namespace {

Status create_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return failure(concat("cannot create the folder ", folder.string(), ": ", error.message()));
    return {};
}

// Descriptors opened without O_CLOEXEC (sockets of libraries) must not leak into the new image.
void close_descriptors_on_exec() {
    // Marks descriptors from 3 up instead of closing them, so the program still has them if execv
    // fails. Where this call is not supported, the loop below marks them one by one; fcntl on an
    // unused number just fails.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    for (int fd = 3; fd < 65536; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Null means the item is not an editing command; run_predefined then tries its own actions.
const char* editing_command(PredefinedItem item) {
    switch (item) {
    case PredefinedItem::Undo: return WEBKIT_EDITING_COMMAND_UNDO;
    case PredefinedItem::Redo: return WEBKIT_EDITING_COMMAND_REDO;
    case PredefinedItem::Cut: return WEBKIT_EDITING_COMMAND_CUT;
    case PredefinedItem::Copy: return WEBKIT_EDITING_COMMAND_COPY;
    case PredefinedItem::Paste: return WEBKIT_EDITING_COMMAND_PASTE;
    case PredefinedItem::SelectAll: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default: return nullptr;
    }
}

} // namespace

GtkApplication::GtkApplication(config::AppContext context, LaunchOptions options, Builder& builder)
    : m_context(std::move(context)), m_options(std::move(options)), m_queue(MainLoopQueue::create()),
      m_components(std::move(builder.components)), m_menu_listeners(builder.menu_listeners) {
    m_router = std::make_unique<Router>(*this, m_components, builder.dispatcher, m_events);
}

GtkApplication::~GtkApplication() {
    // Walks a copy, because destroy leads to window_destroyed, which erases from m_windows. The
    // windows go before the engine their views were created with.
    for (auto& window : std::vector(m_windows)) window->destroy();
    m_queue->close();
    m_engine.reset();
}

Result<std::unique_ptr<GtkApplication>> GtkApplication::create(config::AppContext context, LaunchOptions options,
                                                               Builder& builder) {
    if (!context.assets) return failure("the application context has no web assets");
    std::unique_ptr<GtkApplication> app(new GtkApplication(std::move(context), std::move(options), builder));
    const auto& identifier = app->m_context.package.identifier;
    app->m_data_dir = NV_TRY(app_data_dir_for(identifier));
    NV_TRY_STATUS(create_folder(app->m_data_dir));
    app->m_executable = NV_TRY(installed_executable()).string();

    // Recordings play without it, just not in pages; the shell still starts.
    if (auto root = asset_scope_root(app->m_context.asset_scope, app->m_data_dir); !root) {
        std::fprintf(stderr, "[shell] %s\n", root.error().c_str());
    } else if (auto folder = create_folder(*root); !folder) {
        std::fprintf(stderr, "[shell] %s\n", folder.error().c_str());
    } else if (auto server = AudioAssetServer::start(*root); !server) {
        std::fprintf(stderr, "[shell] the recordings server did not start: %s\n", server.error().c_str());
    } else {
        // After any failure above m_audio stays null, and asset_url and create_window then hand
        // out an empty address.
        app->m_audio = std::move(*server);
    }

    auto cache_dir = NV_TRY(app_cache_dir_for(identifier));
    auto automation = app->m_options.automation ? AutomationMode::On : AutomationMode::Off;
    auto policy = [assets = app->m_context.assets](std::string_view page_key) {
        return config::content_security_policy(*assets, page_key);
    };
    app->m_engine = WebEngine::create(
        {app->m_data_dir / "webview", cache_dir / "webview", app->m_context.assets, std::move(policy), automation});
    // A callback is passed because no window exists yet; the view is looked up when it is called.
    if (automation == AutomationMode::On)
        handle_automation_sessions(app->m_engine->context(), app->m_context.package,
                                   [raw = app.get()] { return raw->view_for_automation(); });
    return app;
}

Status GtkApplication::run(const StartUpHook& hook) {
    for (auto& component : m_components) component->install(*this);
    Status outcome;
    // Posted so that the hook runs inside the loop, where quit_loop can end it if the hook fails.
    m_queue->post([this, &hook, &outcome] {
        if (hook)
            if (auto status = hook(*this); !status) {
                outcome = failure(concat("the start-up hook failed: ", status.error()));
                quit_loop();
                return;
            }
        // Set after the hook, so that closing the last window during start-up does not end the
        // program: a hook may close one window before it opens the next.
        m_started = true;
        if (m_windows.empty()) std::fprintf(stderr, "[shell] the start-up hook opened no window\n");
    });
    m_loop_running = true;
    // An exit() during a component's install finds no loop to quit; the status it stored keeps the
    // loop from starting.
    if (!m_exit_status) gtk_main();
    m_loop_running = false;
    // After exit() windows may still be open. Destroying the last one calls quit_loop again, which
    // does nothing now that m_loop_running is false.
    for (auto& window : std::vector(m_windows)) window->destroy();
    return outcome;
}

void GtkApplication::quit_loop() {
    if (m_loop_running && gtk_main_level() > 0) gtk_main_quit();
}

std::shared_ptr<GtkShellWindow> GtkApplication::gtk_window(std::string_view label) const {
    auto it = std::ranges::find_if(m_windows, [&](const auto& window) { return window->label() == label; });
    return it == m_windows.end() ? nullptr : *it;
}

std::shared_ptr<Window> GtkApplication::window(std::string_view label) { return gtk_window(label); }

std::vector<std::string> GtkApplication::window_labels() {
    std::vector<std::string> labels;
    for (const auto& window : m_windows) labels.push_back(window->label());
    return labels;
}

Result<std::shared_ptr<Window>> GtkApplication::create_window(const WindowOptions& options) {
    if (options.label.empty()) return failure("a window needs a label");
    if (gtk_window(options.label))
        return failure(concat("a window with the label `", options.label, "` already exists"));

    // Hooks that need the window keep a copy of its label and look it up when called: the window
    // does not exist yet here, and after it closes the lookup finds nothing.
    std::string label = options.label;
    WebViewHooks hooks{
        [this](const std::string& address) { open_in_system_browser(address); },
        [this, label] { page_committed(label); },
        [this, label] {
            if (auto window = gtk_window(label)) (void)window->close();
        },
        [this](Invocation invocation, config::CallerOrigin origin) { m_router->route(std::move(invocation), origin); },
    };
    auto window = NV_TRY(GtkShellWindow::create(
        options, {this, m_engine.get(), m_audio ? m_audio->base_url() : std::string(), m_queue, std::move(hooks),
                  m_context.icon, m_menu ? &*m_menu : nullptr, m_context.package.name}));
    // Listed once creation has succeeded, so a failure above leaves the label free.
    m_windows.push_back(window);
    return std::shared_ptr<Window>(window);
}

Status GtkApplication::set_menu(const Menu& menu) {
    // Kept for windows opened later, which receive it in create_window; the loop below updates
    // those already open.
    m_menu = menu;
    for (auto& window : m_windows) window->install_menu(menu, m_context.package.name);
    return {};
}

void GtkApplication::window_destroyed(const std::string& label) {
    auto it = std::ranges::find_if(m_windows, [&](const auto& window) { return window->label() == label; });
    if (it == m_windows.end()) return;
    // Released from the loop: this runs inside the window's own destroy handler.
    m_queue->post([closed = *it] {});
    // The posted copy still owns the window, so label, a reference to the window's own name, stays
    // valid after the erase.
    m_windows.erase(it);
    m_events.forget_window(label);
    if (m_windows.empty() && m_started) quit_loop();
}

// Listener ids belong to the page that registered them, so a new page in the same window starts
// with none.
void GtkApplication::page_committed(const std::string& label) { m_events.forget_window(label); }

void GtkApplication::menu_activated(const std::string& label, const MenuItem& item) {
    // Run after the menu's own signal: an action may destroy the window that holds the menu.
    m_queue->post([this, label, item] {
        if (item.kind == MenuItem::Kind::Custom) {
            MenuEvent event{item.id};
            for (auto& listener : m_menu_listeners) listener(*this, event);
        } else if (item.kind == MenuItem::Kind::Predefined) {
            run_predefined(item.predefined, label);
        }
    });
}

// Quit and Hide concern the whole program and work without the window. The other items need it,
// and it may have closed since the menu task was posted.
void GtkApplication::run_predefined(PredefinedItem item, const std::string& label) {
    auto window = gtk_window(label);
    switch (item) {
    case PredefinedItem::Quit: exit(0); return;
    case PredefinedItem::Hide:
        for (auto& each : m_windows) each->minimize();
        return;
    default: break;
    }
    if (!window) return;
    if (auto* command = editing_command(item)) {
        window->web_view()->execute_editing_command(command);
        return;
    }
    switch (item) {
    case PredefinedItem::About: show_about(*window); break;
    case PredefinedItem::Minimize: window->minimize(); break;
    case PredefinedItem::CloseWindow: (void)window->close(); break;
    default: break;
    }
}

void GtkApplication::show_about(GtkShellWindow& parent) {
    GtkWidget* dialog = gtk_about_dialog_new();
    auto* about = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(about, m_context.package.name.c_str());
    gtk_about_dialog_set_version(about, m_context.package.version.c_str());
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent.gtk_window());
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // The dialog is shown without a nested loop, so it is this handler that destroys it when the
    // user answers; closing the parent does so too.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

// The name is copied because the caller's view may be gone when the task runs. Listeners are
// looked up at delivery and not here, so one removed in between gets nothing.
void GtkApplication::emit(std::string_view event, OrderedJson payload) {
    m_queue->post([this, event = std::string(event), payload = std::move(payload)] { deliver(event, payload); });
}

// The payload is written out once for all windows; the listener ids differ per window and go into
// each script.
void GtkApplication::deliver(const std::string& event, const OrderedJson& payload) {
    auto payload_json = dump_compact(payload);
    for (const auto& label : m_events.windows_listening(event)) {
        auto window = gtk_window(label);
        if (!window || !window->web_view()) continue;
        auto ids = dump_compact(Json(m_events.listeners(label, event)));
        window->web_view()->evaluate(delivery_script(event, ids, payload_json));
    }
}

void GtkApplication::post(std::function<void()> work) { m_queue->post(std::move(work)); }

std::string GtkApplication::asset_url(const std::filesystem::path& file) const {
    return m_audio ? m_audio->url_for(file) : std::string();
}

// On success this does not return: execv replaces the program within the same process, without
// running destructors. On failure the application goes on and the caller gets the reason.
Status GtkApplication::restart() {
    std::vector<std::string> arguments = m_options.arguments;
    if (arguments.empty()) arguments.push_back(m_executable);
    std::vector<char*> argv;
    // The pointers lead into arguments, so that vector must not change from here until execv,
    // which also needs the closing null pointer.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // execv discards unwritten stdio buffers, so they are written out first.
    std::fflush(nullptr);
    close_descriptors_on_exec();
    ::execv(m_executable.c_str(), argv.data());
    return failure(concat("cannot restart ", m_executable, ": ", std::strerror(errno)));
}

// The status is stored first, since run reads it to skip a loop not yet started. The call returns
// to its caller; run destroys the windows once the loop has ended.
void GtkApplication::exit(int status) {
    m_exit_status = status;
    quit_loop();
}

void GtkApplication::open_in_system_browser(const std::string& address) {
    if (m_options.open_in_system_browser)
        m_options.open_in_system_browser(address);
    else
        std::fprintf(stderr, "[shell] no system browser to open %s\n", address.c_str());
}

WebKitWebView* GtkApplication::view_for_automation() const {
    auto window = gtk_window("main");
    // Without a "main" window the newest one is used, as m_windows is ordered oldest first.
    if (!window && !m_windows.empty()) window = m_windows.back();
    return window && window->web_view() ? window->web_view()->view() : nullptr;
}

} // namespace norvalesk::shell::gtk
