#include "gate/computer/linux/app_opener.hpp"

#include "support/one_shot.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>
#include <system_error>
#include <thread>

namespace norvalesk::gate::computer::x11 {

namespace {

constexpr std::string_view unknown_application =
    "Nenhum app instalado com o bundle_id '{}' foi encontrado nesta máquina.";
constexpr std::string_view launch_refused = "o Linux recusou abrir o aplicativo: {}";
constexpr std::string_view launch_silent = "o GIO não devolveu o aplicativo";
constexpr std::string_view launch_timeout = "tempo esgotado aguardando o Linux abrir o app '{}'.";
constexpr std::string_view desktop_suffix = ".desktop";

GDesktopAppInfo* find_desktop_file(const std::string& id) {
    if (GDesktopAppInfo* info = g_desktop_app_info_new(id.c_str())) return info;
    if (id.ends_with(desktop_suffix)) return nullptr;
    return g_desktop_app_info_new((id + std::string(desktop_suffix)).c_str());
}

} // namespace

Outcome<void> await_launch(std::function<LaunchAnswer()> launch, std::chrono::milliseconds bound,
                           const std::string& timeout_message) {
    auto [sender, receiver] = support::make_one_shot<LaunchAnswer>();
    auto run = [sender = std::make_shared<support::OneShotSender<LaunchAnswer>>(std::move(sender)),
                launch = std::move(launch)] {
        try {
            sender->send(launch());
        } catch (...) {
            // Closing without an answer is the failure the waiter reports.
        }
        sender->close();
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        run(); // no thread to spare: launch here, without the bound
    }

    auto answer = receiver.receive_for(bound);
    if (!answer) return refuse(codes::setup_timeout, timeout_message);
    if (*answer) return refuse(codes::open_failed, **answer);
    return {};
}

AppOpener::AppOpener(std::string display_name, std::chrono::milliseconds bound)
    : m_display_name(std::move(display_name)), m_bound(bound) {}

Outcome<void> AppOpener::open(const std::string& desktop_id) const {
    GDesktopAppInfo* found = desktop_id.empty() ? nullptr : find_desktop_file(desktop_id);
    if (!found) return refuse(codes::unknown_application, fill(unknown_application, {desktop_id}));
    std::shared_ptr<GDesktopAppInfo> info(found, g_object_unref);

    auto launch = [info, display = m_display_name]() -> LaunchAnswer {
        GAppLaunchContext* context = g_app_launch_context_new();
        if (!display.empty()) g_app_launch_context_setenv(context, "DISPLAY", display.c_str());
        GError* error = nullptr;
        gboolean launched = g_app_info_launch(G_APP_INFO(info.get()), nullptr, context, &error);
        g_object_unref(context);
        if (error) {
            std::string text = fill(launch_refused, {error->message ? error->message : ""});
            g_error_free(error);
            return text;
        }
        if (!launched) return std::string(launch_silent);
        return std::nullopt;
    };
    return await_launch(std::move(launch), m_bound, fill(launch_timeout, {desktop_id}));
}

} // namespace norvalesk::gate::computer::x11
