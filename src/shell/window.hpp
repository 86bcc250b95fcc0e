/*
 * Describes windows to the rest of the shell: plain values for geometry and creation settings, and
 * an abstract interface for a window that exists. The queries return their answer by value and
 * have no way to report a failure, while the commands return a Status that the compiler warns
 * about when a caller drops it.
 */
#pragma once

#include "support/result.hpp"

#include <optional>
#include <string>

namespace norvalesk::shell {

// The defaulted comparison is exact, so two sizes that differ only by rounding, say after scaling
// by 1.25, count as different.
struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Position {
    double x = 0;
    double y = 0;
    bool operator==(const Position&) const = default;
};

struct WindowOptions {
    std::string label;
    std::string page; // application page, relative to the asset root: "login.html"
    std::string title;
    Size inner_size{800, 600};
    std::optional<Size> min_inner_size;
    // Unset is a different state from {0, 0}, which is a real point.
    std::optional<Position> position;
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool focused = true;
    bool skip_taskbar = false;
};

// A window of the application, addressed by its label. Operations on a window that has
// meanwhile closed do nothing.
class Window {
public:
    // Virtual, so deleting an implementation through a Window pointer runs its own destructor.
    virtual ~Window() = default;

    [[nodiscard]] virtual std::string label() const = 0;
    [[nodiscard]] virtual std::string title() const = 0;
    [[nodiscard]] virtual std::string url() const = 0;
    [[nodiscard]] virtual Size inner_size() const = 0;
    [[nodiscard]] virtual Size outer_size() const = 0;
    [[nodiscard]] virtual Position inner_position() const = 0;
    [[nodiscard]] virtual Position outer_position() const = 0;
    [[nodiscard]] virtual double scale_factor() const = 0;
    [[nodiscard]] virtual bool is_focused() const = 0;
    [[nodiscard]] virtual bool is_visible() const = 0;
    [[nodiscard]] virtual bool is_maximized() const = 0;
    [[nodiscard]] virtual bool is_minimized() const = 0;
    [[nodiscard]] virtual bool is_decorated() const = 0;
    [[nodiscard]] virtual bool is_resizable() const = 0;
    [[nodiscard]] virtual bool is_always_on_top() const = 0;

    [[nodiscard]] virtual Status set_focus() = 0;
    // As by the window's own close button.
    [[nodiscard]] virtual Status close() = 0;
    [[nodiscard]] virtual Status start_dragging() = 0;
    [[nodiscard]] virtual Status toggle_maximize() = 0;
};

} // namespace norvalesk::shell
