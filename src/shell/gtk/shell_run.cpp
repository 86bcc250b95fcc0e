#include "shell/builder.hpp"
#include "shell/gtk/gtk_application.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/renderer_choice.hpp"
#include "support/text.hpp"

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

namespace norvalesk::shell {

namespace {

// Fontconfig reads its whole configuration and every font cache on first use. GTK starts that on a
// thread of its own only once it has a font map, and the main thread then waits for it when the
// menu bar's labels are first measured. Starting it at once lets it overlap library and GTK start-up.
void start_loading_fonts() {
    static std::once_flag once;
    std::call_once(once, [] { std::thread([] { FcInit(); }).detach(); });
}

} // namespace

Status Builder::run(config::AppContext context, LaunchOptions options) {
    start_loading_fonts();
    apply_renderer_choice();
    if (!g_get_prgname()) {
        auto name = options.arguments.empty() ? std::string("norvalesk")
                                              : std::filesystem::path(options.arguments.front()).filename().string();
        g_set_prgname(name.c_str());
    }
    static bool named = false; // GLib wants the name set once per process
    if (!std::exchange(named, true)) g_set_application_name(context.package.name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        return failure(display ? concat("cannot open the display ", display)
                               : std::string("cannot open a display: DISPLAY is not set"));
    }
    gtk::mark_main_thread();

    auto app = NV_TRY(gtk::GtkApplication::create(std::move(context), std::move(options), *this));
    auto outcome = app->run(start_up_hook);
    int status = app->exit_status();
    app.reset();
    if (status != 0) std::exit(status);
    return outcome;
}

} // namespace norvalesk::shell
