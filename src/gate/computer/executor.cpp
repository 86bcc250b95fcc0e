/*
 * Carries out one tool request against the session state. execute_with_backend lends the interrupt
 * to dispatch, which looks the name up, lets session tools through first, then checks the mode and
 * permissions before handing over to the browser lane, the accessibility tools or the screen
 * tools. apply_scope replaces or clears the grant and drops the element references with it.
 * require_conceded ties a window id to both the grant and the last listing, so a granted window is
 * refused until a listing has shown it.
 */
#include "gate/computer/executor.hpp"

#include "gate/computer/tool_messages.hpp"

#include <cmath>
#include <limits>

namespace norvalesk::gate::computer {

namespace {

// member() hands out references, so its null needs static lifetime; a local one would dangle.
const Json null_json = nullptr;

} // namespace

std::string_view mode_name(SessionMode mode) {
    switch (mode) {
    case SessionMode::Active: return "active";
    case SessionMode::Paused: return "paused";
    case SessionMode::TakenOver: return "taken_over";
    case SessionMode::Stopped: return "stopped";
    }
    return "stopped";
}

// Anything but the exact string "taken_over", a missing or numeric mode included, pauses, so the
// request cannot fail. The type test comes first because get_ref throws on a mismatch.
SessionMode pause_mode(const Json& args) {
    const Json& mode = member(args, "mode");
    return mode.is_string() && mode.get_ref<const std::string&>() == "taken_over" ? SessionMode::TakenOver
                                                                                   : SessionMode::Paused;
}

// The result points into `args` or at the shared null, so `args` must outlive it.
const Json& member(const Json& args, std::string_view key) {
    if (!args.is_object()) return null_json;
    auto it = args.find(key);
    return it == args.end() ? null_json : *it;
}

bool has_member(const Json& args, std::string_view key) { return args.is_object() && args.contains(key); }

std::optional<std::int64_t> as_int64(const Json& value) {
    // Unsigned goes first because is_number_integer also holds for unsigned values:
    // 9223372036854775808 would otherwise wrap to a negative id. A float such as 3.0 is no integer
    // here.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

Outcome<std::int64_t> int_arg(const Json& args, std::string_view key) {
    if (auto number = as_int64(member(args, key))) return *number;
    return refuse(codes::invalid_arguments, fill(messages::integer_required, {key}));
}

BridgeFailure unknown_tool(std::string_view tool) {
    return {std::string(codes::unknown_tool), fill(messages::unknown_tool, {tool})};
}

Json round2(double value) {
    double rounded = std::round(value * 100.0) / 100.0;
    // Tested after the arithmetic, so a finite input that overflows is caught too: 1e307 * 100 is
    // infinite and gives null, while 2.346 becomes 234.6, 235, then 2.35.
    if (!std::isfinite(rounded)) return nullptr;
    return rounded;
}

Json bounds_json(double x, double y, double width, double height) {
    return Json{{"x", round2(x)}, {"y", round2(y)}, {"width", round2(width)}, {"height", round2(height)}};
}

Json window_json(const WindowInfo& window) {
    return Json{
        {"window_id", window.window_id},
        {"app", window.app},
        {"bundle_id", window.bundle_id ? Json(*window.bundle_id) : Json(nullptr)},
        {"title", window.title ? Json(*window.title) : Json(nullptr)},
        {"bounds", bounds_json(window.bounds.x, window.bounds.y, window.bounds.width, window.bounds.height)},
        {"available", window.available},
    };
}

WindowIdentity identity_of(const WindowInfo& window) { return WindowIdentity{window.pid, window.bundle_id}; }

std::string trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    auto first = text.find_first_not_of(blanks);
    // Blank or empty text ends here, so the search from the back below always finds a character.
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// Fills a local value, so a refusal leaves the running session untouched. "window_ids" must be a
// list but may be empty, and duplicates collapse in the set.
Outcome<GrantedScope> parse_scope(const Json& scope) {
    GrantedScope granted;
    const Json& ids = member(scope, "window_ids");
    if (!ids.is_array()) return refuse(codes::invalid_scope, std::string(messages::scope_window_ids_list));
    for (const auto& id : ids) {
        auto number = as_int64(id);
        if (!number) return refuse(codes::invalid_scope, std::string(messages::scope_window_ids_integers));
        granted.window_ids.insert(*number);
    }

    // Lenient, unlike the ids: a value that is no list is ignored and entries that are not strings
    // are skipped.
    const Json& domains = member(scope, "domains");
    if (domains.is_array())
        for (const auto& domain : domains)
            if (domain.is_string()) granted.domains.push_back(domain.get<std::string>());

    const Json& fullscreen = member(scope, "fullscreen");
    if (fullscreen.is_boolean()) granted.fullscreen = fullscreen.get<bool>();
    else if (!fullscreen.is_null()) return refuse(codes::invalid_scope, std::string(messages::scope_fullscreen));

    // Absent or null keeps the default of 4, and 0 is accepted; -1 and 2.5 are refused. Both
    // branches are needed because a non-negative number may also be stored as signed.
    const Json& frames = member(scope, "vision_frames");
    if (frames.is_number_unsigned()) granted.vision_frames = frames.get<std::uint64_t>();
    else if (frames.is_number_integer() && frames.get<std::int64_t>() >= 0)
        granted.vision_frames = static_cast<std::uint64_t>(frames.get<std::int64_t>());
    else if (!frames.is_null()) return refuse(codes::invalid_scope, std::string(messages::scope_vision_frames));

    return granted;
}

// Hands the remaining element handles back to the accessibility layer, which must therefore
// outlive the executor.
ComputerExecutor::~ComputerExecutor() {
    auto handles = drop_refs();
    if (!handles.empty()) m_ax.forget(handles);
}

Outcome<Json> ComputerExecutor::execute_with_backend(const std::string& tool, const Json& args, EffectBackend& backend,
                                                     const ActionInterrupt& interrupt) {
    m_interrupt = &interrupt;
    auto outcome = dispatch(tool, args, backend);
    // The interrupt is borrowed for this call only; going back to the shared default keeps a
    // pointer to the caller's object from outliving it.
    m_interrupt = &ActionInterrupt::never();
    return outcome;
}

Outcome<Json> ComputerExecutor::dispatch(std::string_view name, const Json& args, EffectBackend& backend) {
    const ToolRow* tool = find_tool(name);
    // Ahead of the mode check, so that a paused session can still be resumed, rescoped or ended.
    if (is_session_tool(tool)) return run_session_tool(*tool, args);

    // A paused session refuses every tool but the reads, names it does not know included.
    if (!tool || !tool->reads_only) {
        // Stopped is not refused here: clearing the scope is what closes the windows, through
        // require_conceded.
        if (m_mode == SessionMode::Paused) return refuse(codes::session_paused, std::string(messages::session_paused));
        if (m_mode == SessionMode::TakenOver)
            return refuse(codes::session_taken_over, std::string(messages::session_taken_over));
    }
    if (!tool) return std::unexpected(unknown_tool(name));

    switch (tool->path) {
    case ToolPath::Session: break;
    case ToolPath::Browser: return m_lane.execute(std::string(name), args);
    case ToolPath::Accessibility:
        // Asked again on every request, so a permission withdrawn mid-session takes effect at the
        // next one.
        if (!m_ax.trusted()) return refuse(codes::not_granted, std::string(messages::accessibility_not_granted));
        return run_semantic_tool(*tool, args, backend);
    case ToolPath::Screen:
        if (!backend.screen_access_granted())
            return refuse(codes::not_granted, std::string(messages::screen_not_granted));
        return run_screen_tool(*tool, args, backend);
    }
    return std::unexpected(unknown_tool(name));
}

Outcome<Json> ComputerExecutor::run_session_tool(const ToolRow& tool, const Json& args) {
    switch (tool.tool) {
    case Tool::SessionPause:
        m_mode = pause_mode(args);
        return Json{{"session", mode_name(m_mode)}};
    case Tool::SessionResume:
        // Restores the mode only. After a stop the scope stays empty, so require_conceded still
        // refuses windows.
        m_mode = SessionMode::Active;
        return Json{{"session", "active"}};
    case Tool::SessionUpdate: return apply_scope(args);
    default: break;
    }
    // The remaining session tools end the session: a null scope takes the clearing branch of
    // apply_scope, and its null "session" is then overwritten.
    auto answer = apply_scope(Json{{"scope", nullptr}});
    if (answer) (*answer)["session"] = "stopped";
    return answer;
}

Outcome<Json> ComputerExecutor::apply_scope(const Json& args) {
    const Json& scope = member(args, "scope");
    // A missing "scope" reads as null as well, and so ends the session. The listing is kept, so a
    // later grant can still take owners from it.
    if (scope.is_null()) {
        auto handles = drop_refs();
        m_scope.reset();
        m_mode = SessionMode::Stopped;
        m_frames_left = 0;
        m_last_pixel_frame.reset();
        m_ax.forget(handles);
        return Json{{"session", nullptr}};
    }

    auto parsed = parse_scope(scope);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    GrantedScope granted = std::move(*parsed);
    // Ids not listed yet get no owner here, and owned_as_granted accepts them until one is
    // recorded.
    for (auto id : granted.window_ids)
        if (auto listed = m_listed.find(id); listed != m_listed.end()) granted.owners.emplace(id, identity_of(listed->second));

    auto handles = drop_refs();
    // Counted before the move below, after which `granted` no longer has dependable contents.
    auto granted_windows = granted.window_ids.size();
    m_frames_left = granted.vision_frames;
    m_scope = std::move(granted);
    m_last_pixel_frame.reset();
    m_mode = SessionMode::Active;
    m_ax.forget(handles);
    return Json{{"granted_windows", granted_windows}, {"session", "active"}};
}

// Collects the handles before clearing, since the caller needs them for forget(). m_next_ref is
// left alone, so numbering does not restart.
std::vector<std::int64_t> ComputerExecutor::drop_refs() {
    std::vector<std::int64_t> handles;
    handles.reserve(m_refs.size());
    for (const auto& [number, ref] : m_refs) handles.push_back(ref.handle);
    m_refs.clear();
    return handles;
}

// `use` changes only the wording of the refusal, not the rules. Success returns a copy of the
// entry from the last listing, not a fresh look at the desktop.
Outcome<WindowInfo> ComputerExecutor::require_conceded(std::int64_t window_id, WindowUse use) const {
    auto id = std::to_string(window_id);
    bool acting = use == WindowUse::Act;
    if (!m_scope) return refuse(codes::forbidden_target, fill(messages::guard_no_session, {id, acting ? "usada" : "lida"}));
    if (!m_scope->window_ids.contains(window_id))
        return refuse(codes::forbidden_target,
                      fill(messages::guard_not_granted,
                           {id, acting ? messages::guard_not_granted_act : messages::guard_not_granted_read}));
    auto listed = m_listed.find(window_id);
    if (listed == m_listed.end())
        return refuse(codes::forbidden_target,
                      fill(messages::guard_not_listed,
                           {id, acting ? messages::guard_not_listed_act : messages::guard_not_listed_read}));
    // The id now names another application's window: that one was never granted.
    if (!owned_as_granted(listed->second))
        return refuse(codes::forbidden_target,
                      fill(messages::guard_not_granted,
                           {id, acting ? messages::guard_not_granted_act : messages::guard_not_granted_read}));
    return listed->second;
}

// With an owner on record, pid and application must both match: a window granted under pid 410 and
// now listed under 977 is refused.
bool ComputerExecutor::owned_as_granted(const WindowInfo& window) const {
    if (!m_scope) return false;
    auto owner = m_scope->owners.find(window.window_id);
    return owner == m_scope->owners.end() || owner->second == identity_of(window);
}

Outcome<Json> ComputerExecutor::run_semantic_tool(const ToolRow& tool, const Json& args, EffectBackend& backend) {
    switch (tool.tool) {
    case Tool::FindElement: return find_element(args);
    case Tool::WindowFocus: return window_focus(args, backend);
    case Tool::ApplicationOpen: return application_open(args, backend);
    default: return run_action(tool, args, backend);
    }
}

Outcome<Json> ComputerExecutor::run_screen_tool(const ToolRow& tool, const Json& args, EffectBackend& backend) {
    if (tool.tool == Tool::WindowList) return window_list(backend);
    // Any other tool on the screen path is treated as a capture.
    return screen_capture(args, backend);
}

} // namespace norvalesk::gate::computer
