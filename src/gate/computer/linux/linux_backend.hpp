#pragma once

#include "gate/computer/actions.hpp"
#include "gate/computer/desktop_accessibility.hpp"
#include "gate/computer/effect_backend.hpp"
#include "gate/computer/linux/app_opener.hpp"
#include "support/result.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace norvalesk::gate::computer::input {
class XTestInput;
}

namespace norvalesk::gate::computer::x11 {

class Connection;
class X11Desktop;

// The desktop backend on X11: the window list and pixels from X11Desktop, synthetic input
// through XTest, windows raised through the window manager, applications opened by their
// desktop-file id, and the accessibility layer for aiming, focusing and reporting what has
// focus afterwards. It owns its X connections; calls are serialised on its own mutex.
class LinuxBackend final : public EffectBackend {
public:
    [[nodiscard]] static Result<std::shared_ptr<LinuxBackend>> open(std::shared_ptr<DesktopAccessibility> ax,
                                                                    const std::string& display_name = {});
    ~LinuxBackend() override;
    LinuxBackend(const LinuxBackend&) = delete;
    LinuxBackend& operator=(const LinuxBackend&) = delete;

    [[nodiscard]] Outcome<ActionState> move_pointer(const ElementTarget& target) override;
    [[nodiscard]] Outcome<ActionState> raise_window(std::int64_t window_id, std::int32_t pid) override;
    [[nodiscard]] Outcome<CapturedPixels> capture_pixels(const CaptureTarget& target) override;
    [[nodiscard]] Outcome<void> open_application(const std::string& bundle_id) override;
    [[nodiscard]] Outcome<ActionState> click(const ElementTarget& target, Clicks clicks) override;
    [[nodiscard]] Outcome<ActionState> act_at(const PointAction& action, std::int64_t window_id, double x,
                                              double y) override;
    [[nodiscard]] Outcome<ActionState> scroll(const ElementTarget& target, std::int32_t vertical,
                                              std::int32_t horizontal) override;
    [[nodiscard]] Outcome<ActionState> press_key(const ElementTarget& target, std::uint16_t key_code,
                                                 Command command) override;
    [[nodiscard]] Outcome<ActionState> type_text(const ElementTarget& target, const std::string& text,
                                                 const ActionInterrupt& interrupt) override;
    [[nodiscard]] Outcome<std::vector<WindowInfo>> list_windows() override;
    [[nodiscard]] Outcome<std::optional<WindowInfo>> window_at(double x, double y) override;
    [[nodiscard]] Outcome<Bounds> screen_bounds() override;
    [[nodiscard]] bool screen_access_granted() override;

private:
    LinuxBackend(std::shared_ptr<DesktopAccessibility> ax, std::unique_ptr<X11Desktop> desktop,
                 std::unique_ptr<Connection> input_connection, std::string display_name);

    struct AimPoint {
        double x = 0;
        double y = 0;
    };
    // The executor's checked aim, else the element's live centre, else the centre of the frame
    // recorded when it was found.
    AimPoint aim_point(const ElementTarget& target);
    ActionState state_after();
    // Focuses the element and requires keyboard focus to be inside the target's window.
    [[nodiscard]] Outcome<void> focus_for_keys(const ElementTarget& target);
    // Keys go only into the target element (or an element inside it), never into a secure field.
    [[nodiscard]] Outcome<void> require_focus_on_target(const ElementTarget& target, KeyProgress progress);
    // After a key that may move focus: an application that handles keys in another process (a
    // web view's page) moves it a moment after the keys were read, so the next check waits,
    // within a bound, for focus to leave the target.
    void await_focus_moved(const ElementTarget& target);
    // A click that left keyboard focus in a password field is answered as a refusal: whatever
    // the agent types next would go there.
    [[nodiscard]] Outcome<ActionState> after_click();

    std::mutex m_mutex;
    std::shared_ptr<DesktopAccessibility> m_ax;
    std::unique_ptr<X11Desktop> m_desktop;
    std::unique_ptr<Connection> m_input_connection;
    std::unique_ptr<input::XTestInput> m_input;
    AppOpener m_opener;
};

// How long keyboard focus may take to reach the target window after it was asked to move:
// the window manager and the client act asynchronously.
inline constexpr std::chrono::milliseconds focus_settle_limit{1000};
inline constexpr std::chrono::milliseconds focus_poll_interval{20};
// How long a typed Tab or Return in anything but a text area is given to move focus before
// typing goes on in place.
inline constexpr std::chrono::milliseconds focus_key_settle_limit{1500};

} // namespace norvalesk::gate::computer::x11
