#pragma once

#include "gate/computer/accessibility.hpp"
#include "gate/computer/failures.hpp"
#include "gate/computer/interruption.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace norvalesk::gate::computer {

struct Bounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// One window of the desktop inventory; the pid is never sent to the service.
struct WindowInfo {
    std::string app;
    std::optional<std::string> bundle_id; // the desktop-file id on Linux
    std::optional<std::string> title;
    std::optional<std::int32_t> pid;
    std::int64_t window_id = 0;
    Bounds bounds;
    bool available = false;
};

struct ScreenPoint {
    double x = 0;
    double y = 0;
};

// What the backend aims at: the backend reads only the handle, the frame and the aim.
struct ElementTarget {
    ElementFrame frame;
    std::int64_t handle = 0;
    std::int64_t window_id = 0;
    // Set once the executor checked which window shows there: pointer events go exactly here,
    // not to a centre read again later.
    std::optional<ScreenPoint> aim;
};

enum class Clicks { Single, Double };

struct ClickAction {
    Clicks clicks = Clicks::Single;
};
struct ScrollAction {
    std::int32_t vertical = 0;
    std::int32_t horizontal = 0;
};
using PointAction = std::variant<ClickAction, ScrollAction>;

struct FullScreenTarget {};
struct WindowTarget {
    std::int64_t window_id = 0;
    Bounds bounds;
};
using CaptureTarget = std::variant<FullScreenTarget, WindowTarget>;

struct CapturedPixels {
    std::string jpeg;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
};

// What has keyboard focus after an action; `value_after` only after typing.
struct ActionState {
    std::optional<std::string> focused_role;
    std::optional<std::string> focused_title;
    std::optional<std::string> value_after;
};

// The one modifier of the key vocabulary (Control on Linux).
enum class Command { Without, With };

// Everything the executor does to the desktop besides reading accessibility trees. The Linux
// implementation combines X11, XTest and AT-SPI; tests use fakes. Each call is synchronous and
// may block its thread for up to 10 s (window list, opening an application).
class EffectBackend {
public:
    virtual ~EffectBackend() = default;

    [[nodiscard]] virtual Outcome<ActionState> move_pointer(const ElementTarget& target) = 0;
    [[nodiscard]] virtual Outcome<ActionState> raise_window(std::int64_t window_id, std::int32_t pid) = 0;
    [[nodiscard]] virtual Outcome<CapturedPixels> capture_pixels(const CaptureTarget& target) = 0;
    [[nodiscard]] virtual Outcome<void> open_application(const std::string& bundle_id) = 0;
    [[nodiscard]] virtual Outcome<ActionState> click(const ElementTarget& target, Clicks clicks) = 0;
    // At a root point inside `window_id`, which must be what shows at that pixel.
    [[nodiscard]] virtual Outcome<ActionState> act_at(const PointAction& action, std::int64_t window_id, double x,
                                                      double y) = 0;
    [[nodiscard]] virtual Outcome<ActionState> scroll(const ElementTarget& target, std::int32_t vertical,
                                                      std::int32_t horizontal) = 0;
    // press_key and type_text focus the target element first and must refuse (focus_elsewhere)
    // when keyboard focus did not land in target.window_id, before any key is posted. Keys go
    // only while focus stays in that window and in the target element (or inside it), never
    // into a secure field; typing also stops at the next batch once `interrupt` is raised.
    [[nodiscard]] virtual Outcome<ActionState> press_key(const ElementTarget& target, std::uint16_t key_code,
                                                         Command command) = 0;
    [[nodiscard]] virtual Outcome<ActionState> type_text(const ElementTarget& target, const std::string& text,
                                                         const ActionInterrupt& interrupt) = 0;

    // The desktop inventory, in the window manager's order; nothing filtered out.
    [[nodiscard]] virtual Outcome<std::vector<WindowInfo>> list_windows() = 0;
    // The topmost top-level window at a screen point by the window system's stacking order, as
    // the listing would describe it; none when no window shows there.
    [[nodiscard]] virtual Outcome<std::optional<WindowInfo>> window_at(double x, double y) = 0;
    // The whole screen in root coordinates: pointer events outside it would be moved to its edge.
    [[nodiscard]] virtual Outcome<Bounds> screen_bounds() = 0;
    // Whether window pixels may be read; never prompts.
    [[nodiscard]] virtual bool screen_access_granted() = 0;
};

} // namespace norvalesk::gate::computer
