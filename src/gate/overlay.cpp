/*
 * Puts a small always-on-top window at the top right of the primary monitor and reports its size,
 * position and creation time. run stays off the main thread and sends its window work to the main
 * loop in order: destroy the old overlay, read the monitor, build, then measure. It tries build
 * see-through first and opaque if that fails. Both attempts use the same label, by which close
 * finds the window later.
 */
#include "gate/overlay.hpp"

#include "shell/application.hpp"
#include "shell/main_loop_request.hpp"
#include "support/text.hpp"

#include <cmath>
#include <cstdio>

namespace norvalesk::gate::overlay {

namespace {

constexpr double right_margin = 24;
constexpr double top_margin = 48;

double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

} // namespace

shell::Position placement(const std::optional<shell::Monitor>& monitor) {
    if (!monitor) return {24, 24};
    // A monitor 3840 pixels wide at scale 2 with its origin at (0, 0) gives x = 3840 / 2 - 380 -
    // 24 = 1516 and y = 48. On one narrower than 404 logical points x stops at the monitor's left
    // edge. An origin that divides to NaN or infinity counts as 0.
    const double scale = monitor->scale_factor;
    double x = monitor->size.width / scale - overlay::width - right_margin;
    if (!(x > 0)) x = 0; // NaN too
    return {finite_or_zero(monitor->origin.x / scale) + x, finite_or_zero(monitor->origin.y / scale) + top_margin};
}

std::string whole_text(double value) {
    const double rounded = std::nearbyint(value) + 0.0; // ties to even in the default rounding mode; no "-0"
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", rounded);
    return text;
}

Result<std::shared_ptr<shell::Window>> build(shell::Application& app, bool transparent, double x, double y) {
    auto support = app.state().get<shell::OverlaySupport>();
    // Checked before create_window, so that a refusal leaves no window holding the label when run
    // tries again opaque. Without OverlaySupport there is neither this check nor the pin below.
    if (transparent && support) NV_TRY_STATUS(support->transparency_available());
    shell::WindowOptions options;
    options.label = std::string(label);
    options.page = "overlay.html";
    options.title = "Norvalesk — overlay do gate";
    options.inner_size = {width, height};
    options.position = shell::Position{x, y};
    options.resizable = false;
    options.decorations = false;
    options.always_on_top = true;
    options.focused = false;
    options.transparent = transparent;
    auto window = NV_TRY(app.create_window(options));
    // A failed pin is ignored: the window is kept and still has always_on_top set.
    if (support) (void)support->pin(*window);
    return window;
}

ProbeResult run(shell::Application& app) { return run(app, std::chrono::seconds(10)); }

ProbeResult run(shell::Application& app, std::chrono::milliseconds main_loop_wait) {
    // A request the main loop takes up too late is dropped unrun, so a probe that reported a
    // failure leaves no window appearing afterwards.
    const auto on_main = [&app, main_loop_wait](auto work) {
        return shell::ask_main_loop(app, main_loop_wait, "a janela principal do app não respondeu a tempo",
                                    std::move(work));
    };

    // The destroy is not waited for: the build below comes after it on the same loop.
    app.post([&app] {
        auto support = app.state().get<shell::OverlaySupport>();
        if (auto existing = app.window(label); existing && support) support->destroy(*existing);
    });

    // Without OverlaySupport no monitor is known, and placement falls back to (24, 24).
    auto monitor = NV_TRY(on_main([&app]() -> std::optional<shell::Monitor> {
        auto support = app.state().get<shell::OverlaySupport>();
        return support ? support->primary_monitor() : std::nullopt;
    }));
    const auto position = placement(monitor);

    struct Built {
        Result<std::shared_ptr<shell::Window>> window = failure(std::string());
        // Why the see-through attempt failed; unset when it worked.
        std::optional<std::string> refused;
    };
    // The measured time includes the wait for the main loop and, after a refusal, both attempts.
    const auto started = std::chrono::steady_clock::now();
    // Both attempts go in one request, so they share a single main_loop_wait and no other request
    // runs between them.
    auto built = NV_TRY(on_main([&app, position]() {
        Built result;
        result.window = build(app, true, position.x, position.y);
        if (!result.window) {
            result.refused = result.window.error();
            result.window = build(app, false, position.x, position.y);
        }
        return result;
    }));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    if (!built.window) return failure(concat("a janela de overlay não pôde ser criada: ", built.window.error()));
    auto window = *built.window;

    // The window exists by now, so a reading that fails or comes too late falls back to false, 1.0
    // or the nominal size instead of failing the probe. An inner width of 760 at scale 2 is
    // reported as 380.
    const auto visible = on_main([window] { return window->is_visible(); }).value_or(false);
    const auto scale = on_main([window] { return window->scale_factor(); }).value_or(1.0);
    auto size = on_main([window] { return window->inner_size(); });
    const double shown_width = size && scale > 0 ? size->width / scale : width;
    const double shown_height = size && scale > 0 ? size->height / scale : height;

    auto evidence = concat("janela própria ", whole_text(shown_width), "×", whole_text(shown_height),
                           " (lógico) criada e mostrada em ", std::to_string(elapsed), " ms na posição ",
                           whole_text(position.x), ",", whole_text(position.y),
                           " (lógica); sempre no topo, sem decorações, sem foco; visível: ",
                           visible ? "true" : "false");
    if (built.refused)
        evidence += concat(" · transparência recusada pela plataforma (", *built.refused, "); janela opaca");
    else
        evidence += "; transparente";
    evidence += " · interferência visual e latência são a medida; exclusão de captura não é medida nem prometida "
                "(regra 26)";
    return ProbeSuccess{std::move(evidence), std::nullopt};
}

Status close(shell::Application& app) {
    auto window = app.window(label);
    // With no overlay open there is nothing to close, which counts as success.
    if (!window) return {};
    if (auto closed = window->close(); !closed) return failure("não foi possível fechar o overlay: " + closed.error());
    return {};
}

} // namespace norvalesk::gate::overlay
