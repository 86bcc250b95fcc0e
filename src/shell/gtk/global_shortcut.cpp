#include "shell/gtk/global_shortcut.hpp"

#include "shell/application.hpp"
#include "shell/main_loop_request.hpp"
#include "support/text.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

// After GDK's X headers: it undoes the X macros they still need.
#include "shell/gtk/global_shortcut_x11.hpp"

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace norvalesk::shell {

namespace {

class X11GlobalShortcuts final : public GlobalShortcuts {
public:
    X11GlobalShortcuts(Application& app, std::chrono::milliseconds main_loop_wait)
        : m_app(app), m_main_loop_wait(main_loop_wait) {}
    X11GlobalShortcuts(const X11GlobalShortcuts&) = delete;
    X11GlobalShortcuts& operator=(const X11GlobalShortcuts&) = delete;
    ~X11GlobalShortcuts() override {
        if (m_grabs) gdk_window_remove_filter(nullptr, &X11GlobalShortcuts::filter, this);
    }

    // Main thread, once the display is open.
    void start() {
        m_main_thread = std::this_thread::get_id();
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
        m_grabs = std::make_unique<x11::RootKeyGrabs>(GDK_DISPLAY_XDISPLAY(display));
        // Grabbed keys arrive for the root window, which has no GDK window of ours: filter all.
        gdk_window_add_filter(nullptr, &X11GlobalShortcuts::filter, this);
    }

    // A registration the main loop takes up too late is dropped unrun: nothing is left grabbed.
    Status register_shortcut(std::string_view accelerator, ShortcutHandler handler) override {
        const auto combination = NV_TRY(x11::parse_accelerator(accelerator));
        return on_main([this, combination, handler = std::move(handler)]() mutable -> Status {
            if (!m_grabs) return failure("atalhos globais exigem uma sessão X11");
            NV_TRY_STATUS(m_grabs->grab(combination));
            m_handlers.emplace_back(combination, std::move(handler));
            return {};
        });
    }

    // A release the main loop takes up too late still happens then (reported as failed), so the
    // combination never stays held past the caller's wish.
    Status unregister_shortcut(std::string_view accelerator) override {
        const auto combination = NV_TRY(x11::parse_accelerator(accelerator));
        auto release = [this, combination]() -> Status {
            if (!m_grabs) return failure("atalhos globais exigem uma sessão X11");
            std::erase_if(m_handlers, [&](const auto& entry) { return entry.first == combination; });
            return m_grabs->ungrab(combination);
        };
        if (std::this_thread::get_id() == m_main_thread) return release();
        auto answered = ask_main_loop(m_app, m_main_loop_wait, late_text, release);
        if (answered) return *answered;
        if (answered.error() == late_text) m_app.post([release] { (void)release(); });
        return failure(answered.error());
    }

private:
    static constexpr std::string_view late_text = "o laço principal não respondeu a tempo";

    // X requests go through GDK's connection, which only the main thread may use.
    template<typename Work>
    Status on_main(Work work) {
        if (std::this_thread::get_id() == m_main_thread) return work();
        auto answered = ask_main_loop(m_app, m_main_loop_wait, late_text, std::move(work));
        if (!answered) return failure(answered.error());
        return *answered;
    }

    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
        auto* self = static_cast<X11GlobalShortcuts*>(data);
        const auto* event = static_cast<const XEvent*>(native);
        const auto matched = self->m_grabs->match(*event);
        if (!matched) return GDK_FILTER_CONTINUE;
        for (const auto& [combination, handler] : self->m_handlers)
            if (combination == matched->combination) {
                auto call = handler; // the handler may unregister itself
                call(matched->edge == x11::KeyEdge::Press ? ShortcutState::Pressed : ShortcutState::Released);
                break;
            }
        return GDK_FILTER_REMOVE;
    }

    Application& m_app;
    std::chrono::milliseconds m_main_loop_wait;
    std::thread::id m_main_thread;
    std::unique_ptr<x11::RootKeyGrabs> m_grabs;
    std::vector<std::pair<x11::KeyCombination, ShortcutHandler>> m_handlers;
};

class GlobalShortcutComponent final : public Component {
public:
    explicit GlobalShortcutComponent(std::chrono::milliseconds main_loop_wait) : m_main_loop_wait(main_loop_wait) {}

    std::string_view module() const override { return "global-shortcut"; }

    void install(Application& app) override {
        m_shortcuts = std::make_shared<X11GlobalShortcuts>(app, m_main_loop_wait);
        m_shortcuts->start();
        (void)app.state().manage<GlobalShortcuts>(m_shortcuts);
    }

    // Pages have no operations of their own here: shortcuts are the native side's.
    bool handle(Application&, std::string_view, Invocation&) override { return false; }

private:
    std::chrono::milliseconds m_main_loop_wait;
    std::shared_ptr<X11GlobalShortcuts> m_shortcuts;
};

} // namespace

std::unique_ptr<Component> make_global_shortcut_component(std::chrono::milliseconds main_loop_wait) {
    return std::make_unique<GlobalShortcutComponent>(main_loop_wait);
}

} // namespace norvalesk::shell
