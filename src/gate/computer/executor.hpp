#pragma once

#include "gate/computer/accessibility.hpp"
#include "gate/computer/effect_backend.hpp"
#include "gate/computer/failures.hpp"
#include "gate/computer/tool_lane.hpp"
#include "gate/computer/tools.hpp"
#include "support/json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::gate::computer {

enum class SessionMode { Active, Paused, TakenOver, Stopped };
std::string_view mode_name(SessionMode mode);
// The mode a "session.pause" asks for: taken over, or else paused.
SessionMode pause_mode(const Json& args);

// X reuses the ids of closed windows: a window is the one that was granted or searched only
// while the process and application that owned it then still own it.
struct WindowIdentity {
    std::optional<std::int32_t> pid;
    std::optional<std::string> bundle_id;

    friend bool operator==(const WindowIdentity&, const WindowIdentity&) = default;
};
[[nodiscard]] WindowIdentity identity_of(const WindowInfo& window);

struct GrantedScope {
    std::vector<std::string> domains;
    std::set<std::int64_t> window_ids;
    std::uint64_t vision_frames = 4;
    bool fullscreen = false;
    // Who owned each granted id when it was granted, or when a listing first showed it.
    std::map<std::int64_t, WindowIdentity> owners;
};

struct PixelFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::int64_t window_id = 0;
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
};

struct ElementRef {
    std::string role;
    std::optional<std::string> title; // at find time, to tell the element from one that took its place
    std::int64_t window_id = 0;
    std::int64_t handle = 0;
    ElementFrame frame;
    bool secure = false;
    WindowIdentity owner; // of the window when it was searched
};

// The scope object of a "session.update" (not null), or its "invalid_scope" failure; owners
// are left to the executor, which knows the listing.
[[nodiscard]] Outcome<GrantedScope> parse_scope(const Json& scope);

// Reading a window (screen capture) or acting on and reading inside it.
enum class WindowUse { Read, Act };

// One computer-use session on this machine: what the lawyer granted, what the last listing,
// search and pixel capture returned. Not thread-safe: the channel runs one request at a time.
class ComputerExecutor {
public:
    ComputerExecutor(Accessibility& ax, BrowserLane& lane) : m_ax(ax), m_lane(lane) {}
    ~ComputerExecutor();
    ComputerExecutor(const ComputerExecutor&) = delete;
    ComputerExecutor& operator=(const ComputerExecutor&) = delete;

    // Exactly one outcome per request; never throws for a bad request.
    // `interrupt` stops a running action at its next batch of input.
    [[nodiscard]] Outcome<Json> execute_with_backend(const std::string& tool, const Json& args, EffectBackend& backend,
                                                     const ActionInterrupt& interrupt = ActionInterrupt::never());

    [[nodiscard]] Outcome<Json> apply_scope(const Json& args);
    std::vector<std::int64_t> drop_refs();
    [[nodiscard]] Outcome<WindowInfo> require_conceded(std::int64_t window_id, WindowUse use) const;

    // Read access for tests and for the tool bodies.
    [[nodiscard]] SessionMode mode() const { return m_mode; }
    [[nodiscard]] const std::optional<GrantedScope>& scope() const { return m_scope; }
    [[nodiscard]] std::uint64_t frames_left() const { return m_frames_left; }
    [[nodiscard]] const std::optional<PixelFrame>& last_pixel_frame() const { return m_last_pixel_frame; }
    [[nodiscard]] const std::map<std::int64_t, ElementRef>& element_refs() const { return m_refs; }
    [[nodiscard]] const std::map<std::int64_t, WindowInfo>& listed_windows() const { return m_listed; }
    [[nodiscard]] std::int64_t next_ref() const { return m_next_ref; }

private:
    [[nodiscard]] Outcome<Json> dispatch(std::string_view name, const Json& args, EffectBackend& backend);
    [[nodiscard]] Outcome<Json> run_session_tool(const ToolRow& tool, const Json& args);
    [[nodiscard]] Outcome<Json> run_semantic_tool(const ToolRow& tool, const Json& args, EffectBackend& backend);
    [[nodiscard]] Outcome<Json> run_screen_tool(const ToolRow& tool, const Json& args, EffectBackend& backend);

    // Window and screen tools.
    [[nodiscard]] Outcome<Json> window_list(EffectBackend& backend);
    [[nodiscard]] Outcome<Json> screen_capture(const Json& args, EffectBackend& backend);
    [[nodiscard]] Outcome<Json> capture_pixels(const Json& args, EffectBackend& backend);
    void record_listing(const std::vector<WindowInfo>& windows);

    // Element tools.
    [[nodiscard]] Outcome<Json> find_element(const Json& args);
    [[nodiscard]] Outcome<Json> window_focus(const Json& args, EffectBackend& backend);
    [[nodiscard]] Outcome<Json> application_open(const Json& args, EffectBackend& backend);

    // Pointer and keyboard actions.
    [[nodiscard]] Outcome<Json> run_action(const ToolRow& tool, const Json& args, EffectBackend& backend);
    [[nodiscard]] Outcome<Json> element_action(const ToolRow& tool, const Json& args, EffectBackend& backend);
    [[nodiscard]] Outcome<Json> coordinate_action(const ToolRow& tool, const Json& args, EffectBackend& backend);
    [[nodiscard]] Outcome<ElementTarget> resolve_ref(const Json& args) const;
    // `recorded` tells whether the frame recorded at find time stood in for a live one.
    [[nodiscard]] Outcome<ElementTarget> require_frame(ElementTarget target, bool* recorded = nullptr) const;
    [[nodiscard]] Outcome<void> require_on_screen(double x, double y, std::int64_t window_id, EffectBackend& backend) const;
    [[nodiscard]] Outcome<void> require_element_at(std::int64_t ref, ScreenPoint aim, bool recorded, bool clicking) const;
    [[nodiscard]] Outcome<void> require_not_credential(std::int64_t ref) const;
    // The point pointer events of this reference go to, once the reference's window is known to
    // be still there, still listed and the topmost window at that point.
    [[nodiscard]] Outcome<ScreenPoint> require_on_top(std::int64_t ref, const ElementTarget& target, EffectBackend& backend) const;
    [[nodiscard]] bool owned_as_granted(const WindowInfo& window) const;
    struct WindowPoint {
        double x = 0;
        double y = 0;
        std::int32_t pid = 0;
    };
    [[nodiscard]] Outcome<void> require_window_on_top(const WindowPoint& point, const WindowInfo& window,
                                        EffectBackend& backend) const;
    [[nodiscard]] Outcome<WindowPoint> resolve_point(std::int64_t window_id, double x, double y, const WindowInfo& window) const;

    Accessibility& m_ax;
    BrowserLane& m_lane;
    std::optional<PixelFrame> m_last_pixel_frame;
    std::optional<GrantedScope> m_scope;
    std::map<std::int64_t, WindowInfo> m_listed;
    std::map<std::int64_t, ElementRef> m_refs;
    std::int64_t m_next_ref = 1;
    std::uint64_t m_frames_left = 4;
    SessionMode m_mode = SessionMode::Active;
    // The running request's; set for the length of each execute_with_backend.
    const ActionInterrupt* m_interrupt = &ActionInterrupt::never();
};

// Shared argument readers and failure builders.
[[nodiscard]] std::optional<std::int64_t> as_int64(const Json& value);
[[nodiscard]] Outcome<std::int64_t> int_arg(const Json& args, std::string_view key);
[[nodiscard]] BridgeFailure unknown_tool(std::string_view tool);
// A missing key and a non-object args both read as null.
[[nodiscard]] const Json& member(const Json& args, std::string_view key);
[[nodiscard]] bool has_member(const Json& args, std::string_view key);
// Two decimals, halves away from zero; a non-finite value is null.
[[nodiscard]] Json round2(double value);
[[nodiscard]] Json bounds_json(double x, double y, double width, double height);
[[nodiscard]] Json window_json(const WindowInfo& window);
[[nodiscard]] std::string trim(std::string_view text);

} // namespace norvalesk::gate::computer
