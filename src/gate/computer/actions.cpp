#include "gate/computer/actions.hpp"

#include "gate/computer/executor.hpp"
#include "gate/computer/tool_elements.hpp"
#include "gate/computer/tool_messages.hpp"
#include "support/utf8.hpp"

#include <cmath>
#include <map>

namespace norvalesk::gate::computer {

namespace {

bool uses_coordinates(const Json& args) {
    return has_member(args, "x") || has_member(args, "y") || has_member(args, "point");
}

bool flag(const Json& args, std::string_view key) {
    const Json& value = member(args, key);
    return value.is_boolean() && value.get<bool>();
}

Clicks clicks_of(const Json& args) { return flag(args, "double") ? Clicks::Double : Clicks::Single; }

// Whether the live geometry still matches the photographed one (a 1-point tolerance).
bool moved(double captured, double live) { return std::fabs(captured - live) > 1.0; }

// How a refusal names a window that is not the granted one: its title and its application.
std::string window_label(const WindowInfo& window) {
    std::string label = window.title && !window.title->empty() ? "«" + *window.title + "»"
                                                              : std::string(messages::untitled_window);
    if (!window.app.empty()) label += ", app " + window.app;
    return label;
}

} // namespace

std::optional<std::uint16_t> key_code(std::string_view name) {
    static const std::map<std::string, std::uint16_t, std::less<>> table{
        {"a", 0},        {"c", 8},          {"v", 9},       {"x", 7},           {"z", 6},
        {"tab", 48},     {"esc", 53},       {"escape", 53}, {"return", 36},     {"enter", 36},
        {"up", 126},     {"arrowup", 126},  {"down", 125},  {"arrowdown", 125}, {"left", 123},
        {"arrowleft", 123}, {"right", 124}, {"arrowright", 124},
    };
    const std::u32string lowered = support::decode_utf8(support::lower_case(trim(name)));
    std::string normalised;
    for (char32_t c : lowered)
        if (c != U' ' && c != U'-' && c != U'_') support::append_utf8(normalised, c);
    auto it = table.find(normalised);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

Outcome<double> number_arg(const Json& args, std::string_view key) {
    const Json& value = member(args, key);
    if (value.is_number()) {
        double number = value.get<double>();
        if (std::isfinite(number)) return number;
    }
    return refuse(codes::invalid_arguments, fill(messages::coordinate_number, {key}));
}

Outcome<std::string> typed_text(const Json& args) {
    const Json& text = member(args, "text");
    if (!text.is_string() || text.get_ref<const std::string&>().empty())
        return refuse(codes::invalid_arguments, std::string(messages::text_missing));
    return text.get<std::string>();
}

Outcome<ScrollAxes> scroll_axes(const Json& args) {
    const Json& given_direction = member(args, "direction");
    std::string direction = given_direction.is_string() ? given_direction.get<std::string>() : "down";
    std::int64_t amount = 3;
    if (has_member(args, "amount")) {
        auto number = as_int64(member(args, "amount"));
        if (!number) return refuse(codes::invalid_arguments, std::string(messages::amount_integer));
        if (*number < 1 || *number > 50)
            return refuse(codes::invalid_arguments, fill(messages::amount_range, {std::to_string(*number)}));
        amount = *number;
    }
    auto lines = static_cast<std::int32_t>(amount);
    if (direction == "up") return ScrollAxes{lines, 0};
    if (direction == "down") return ScrollAxes{-lines, 0};
    if (direction == "left") return ScrollAxes{0, lines};
    if (direction == "right") return ScrollAxes{0, -lines};
    return refuse(codes::invalid_arguments, fill(messages::direction_unknown, {direction}));
}

Json action_result(std::string_view tool, const Json& args, const ActionState& state) {
    Json answer{{"action", tool}};
    if (auto ref = as_int64(member(args, "element_ref"))) answer["element_ref"] = *ref;
    if (has_member(args, "x") || has_member(args, "y"))
        if (auto window = as_int64(member(args, "window_id"))) answer["window_id"] = *window;
    merge_state(answer, state);
    return answer;
}

BridgeFailure credential_field_failure(std::string_view role) {
    return {std::string(codes::credential_field), fill(messages::credential_field, {role})};
}

BridgeFailure focus_elsewhere(std::int64_t window_id) {
    return {std::string(codes::forbidden_target), fill(messages::focus_elsewhere, {std::to_string(window_id)})};
}

namespace {

BridgeFailure with_progress(std::string_view code, std::string message, KeyProgress progress) {
    if (progress.total == 0) message += messages::no_key_posted;
    else message += fill(messages::keys_progress, {std::to_string(progress.typed), std::to_string(progress.total)});
    return {std::string(code), std::move(message)};
}

} // namespace

BridgeFailure focus_left_window(std::int64_t window_id, KeyProgress progress) {
    return with_progress(codes::forbidden_target, fill(messages::focus_left_window, {std::to_string(window_id)}),
                         progress);
}

BridgeFailure focus_left_element(std::int64_t window_id, std::string_view focused_role, KeyProgress progress) {
    return with_progress(codes::forbidden_target,
                         fill(messages::focus_left_element, {std::to_string(window_id), focused_role}), progress);
}

BridgeFailure keyboard_taken(std::int64_t window_id, KeyProgress progress) {
    return with_progress(codes::forbidden_target, fill(messages::keyboard_taken, {std::to_string(window_id)}), progress);
}

BridgeFailure focused_credential(std::string_view role, KeyProgress progress) {
    return with_progress(codes::credential_field, fill(messages::focused_credential, {role}), progress);
}

BridgeFailure focus_not_found(std::int64_t window_id, KeyProgress progress) {
    return with_progress(codes::forbidden_target, fill(messages::focus_not_found, {std::to_string(window_id)}), progress);
}

BridgeFailure target_element_gone(std::int64_t window_id, KeyProgress progress) {
    return with_progress(codes::target_gone, fill(messages::target_element_gone, {std::to_string(window_id)}),
                         progress);
}

BridgeFailure typing_interrupted(Interruption reason, std::int64_t window_id, KeyProgress progress) {
    auto window = std::to_string(window_id);
    switch (reason) {
    case Interruption::Paused:
        return with_progress(codes::session_paused, fill(messages::typing_paused, {window}), progress);
    case Interruption::TakenOver:
        return with_progress(codes::session_taken_over, fill(messages::typing_taken_over, {window}), progress);
    case Interruption::Narrowed:
        return with_progress(codes::forbidden_target, fill(messages::typing_narrowed, {window}), progress);
    case Interruption::Stopped: break;
    }
    return with_progress(codes::forbidden_target, fill(messages::typing_stopped, {window}), progress);
}

BridgeFailure chord_held(std::string_view chord, std::int64_t window_id) {
    return {std::string(codes::forbidden_target), fill(messages::chord_held, {chord, std::to_string(window_id)})};
}

BridgeFailure key_held(std::string_view key, std::int64_t window_id, KeyProgress progress) {
    return with_progress(codes::forbidden_target, fill(messages::key_held, {key, std::to_string(window_id)}), progress);
}

BridgeFailure focus_other_client(std::int64_t focus_id, std::int64_t window_id, KeyProgress progress) {
    return with_progress(codes::forbidden_target,
                         fill(messages::focus_other_client, {std::to_string(focus_id), std::to_string(window_id)}),
                         progress);
}

BridgeFailure plug_inside(std::int64_t plug_id, std::int64_t window_id, KeyProgress progress) {
    return with_progress(codes::forbidden_target,
                         fill(messages::plug_inside, {std::to_string(window_id), std::to_string(plug_id)}), progress);
}

BridgeFailure plugs_unknown(std::int64_t window_id, KeyProgress progress) {
    return with_progress(codes::forbidden_target, fill(messages::plugs_unknown, {std::to_string(window_id)}), progress);
}

Outcome<Json> ComputerExecutor::run_action(const ToolRow& tool, const Json& args, EffectBackend& backend) {
    if (uses_coordinates(args)) return coordinate_action(tool, args, backend);
    return element_action(tool, args, backend);
}

Outcome<ElementTarget> ComputerExecutor::resolve_ref(const Json& args) const {
    auto number = int_arg(args, "element_ref");
    if (!number) return std::unexpected(std::move(number.error()));
    auto ref_text = std::to_string(*number);
    auto ref = m_refs.find(*number);
    if (ref == m_refs.end()) return refuse(codes::unknown_ref, fill(messages::ref_unknown, {ref_text}));
    auto window_text = std::to_string(ref->second.window_id);
    if (!m_scope) return refuse(codes::forbidden_target, fill(messages::ref_no_session, {ref_text, window_text}));
    if (!m_scope->window_ids.contains(ref->second.window_id))
        return refuse(codes::forbidden_target, fill(messages::ref_not_granted, {ref_text, window_text}));
    return ElementTarget{ref->second.frame, ref->second.handle, ref->second.window_id};
}

Outcome<void> ComputerExecutor::require_not_credential(std::int64_t ref) const {
    auto found = m_refs.find(ref);
    if (found != m_refs.end() && found->second.secure)
        return std::unexpected(credential_field_failure(found->second.role));
    return {};
}

Outcome<ElementTarget> ComputerExecutor::require_frame(ElementTarget target, bool* recorded) const {
    auto live = m_ax.frame_of(target.handle);
    if (recorded) *recorded = !live;
    if (live) target.frame = *live;
    else if (target.frame.is_zero())
        return refuse(codes::target_gone, fill(messages::ref_no_frame, {std::to_string(target.window_id)}));
    return target;
}

Outcome<void> ComputerExecutor::require_on_screen(double x, double y, std::int64_t window_id,
                                                  EffectBackend& backend) const {
    auto screen = backend.screen_bounds();
    if (!screen) return std::unexpected(std::move(screen.error()));
    // Where the pointer will really go: X takes whole root coordinates.
    const double px = std::round(x), py = std::round(y);
    if (px >= screen->x && py >= screen->y && px <= screen->x + screen->width - 1 && py <= screen->y + screen->height - 1)
        return {};
    return refuse(codes::outside_scope,
                  fill(messages::point_off_screen, {plain_number(x), plain_number(y), std::to_string(window_id),
                                                    plain_number(screen->width), plain_number(screen->height)}));
}

Outcome<void> ComputerExecutor::require_element_at(std::int64_t ref, ScreenPoint aim, bool recorded,
                                                   bool clicking) const {
    auto hit = m_ax.element_at(aim.x, aim.y);
    if (!hit) return std::unexpected(std::move(hit.error()));
    m_ax.forget({hit->handle});
    if (clicking && hit->secure) return std::unexpected(credential_field_failure(hit->role));
    // The element is gone: its recorded place is used only while the same kind of element,
    // with the same name, stands there.
    const auto& found = m_refs.at(ref);
    if (recorded && (hit->secure || hit->role != found.role || hit->title != found.title))
        return refuse(codes::target_gone,
                      fill(messages::ref_replaced,
                           {std::to_string(ref), hit->title ? hit->role + " «" + *hit->title + "»" : hit->role}));
    return {};
}

Outcome<ScreenPoint> ComputerExecutor::require_on_top(std::int64_t ref, const ElementTarget& target,
                                                     EffectBackend& backend) const {
    const auto& owner = m_refs.at(ref).owner;
    const ScreenPoint centre{target.frame.x + target.frame.width * 0.5, target.frame.y + target.frame.height * 0.5};
    // X posts whole pixels: every check looks at the very pixel the events go to.
    const ScreenPoint aim{std::round(centre.x), std::round(centre.y)};
    auto ref_text = std::to_string(ref);
    auto window_text = std::to_string(target.window_id);
    auto gone = [&] { return refuse(codes::target_gone, fill(messages::ref_window_gone, {window_text, ref_text})); };
    auto same = [&](const WindowInfo& window) {
        return window.window_id == target.window_id && identity_of(window) == owner;
    };

    // The executor's listing must still hold the window the reference was found in.
    auto listed = m_listed.find(target.window_id);
    if (listed == m_listed.end() || !same(listed->second)) return gone();

    auto top = backend.window_at(aim.x, aim.y);
    if (!top) return std::unexpected(std::move(top.error()));
    if (*top && same(**top)) return aim;

    // Not on top: closed (or its id handed to another window), or covered by another window.
    auto fresh = backend.list_windows();
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    const WindowInfo* live = nullptr;
    for (const auto& window : *fresh)
        if (window.window_id == target.window_id) live = &window;
    if (!live || !same(*live) || (*top && (*top)->window_id == target.window_id)) return gone();
    if (!*top)
        return refuse(codes::forbidden_target,
                      fill(messages::ref_point_bare, {ref_text, plain_number(centre.x), plain_number(centre.y), window_text}));
    return refuse(codes::forbidden_target,
                  fill(messages::ref_point_covered,
                       {ref_text, plain_number(centre.x), plain_number(centre.y), std::to_string((*top)->window_id),
                        window_label(**top), window_text}));
}

Outcome<Json> ComputerExecutor::element_action(const ToolRow& tool, const Json& args, EffectBackend& backend) {
    auto target = resolve_ref(args);
    if (!target) return std::unexpected(std::move(target.error()));
    auto ref = *as_int64(member(args, "element_ref"));
    if (tool.refuses_credentials) {
        auto plain = require_not_credential(ref);
        if (!plain) return std::unexpected(std::move(plain.error()));
    }
    if (tool.moves_pointer) {
        bool recorded = false;
        target = require_frame(*target, &recorded);
        if (!target) return std::unexpected(std::move(target.error()));
        auto aim = require_on_top(ref, *target, backend);
        if (!aim) return std::unexpected(std::move(aim.error()));
        auto on_screen = require_on_screen(aim->x, aim->y, target->window_id, backend);
        if (!on_screen) return std::unexpected(std::move(on_screen.error()));
        const bool clicking = tool.tool == Tool::MouseClick;
        if (recorded || clicking) {
            auto there = require_element_at(ref, *aim, recorded, clicking);
            if (!there) return std::unexpected(std::move(there.error()));
        }
        target->aim = *aim;
    }

    Outcome<ActionState> state = refuse(codes::desktop_error, "");
    if (tool.tool == Tool::MouseMove) {
        state = backend.move_pointer(*target);
    } else if (tool.tool == Tool::MouseClick) {
        state = backend.click(*target, clicks_of(args));
    } else if (tool.tool == Tool::MouseScroll) {
        auto axes = scroll_axes(args);
        if (!axes) return std::unexpected(std::move(axes.error()));
        state = backend.scroll(*target, axes->vertical, axes->horizontal);
    } else if (tool.tool == Tool::KeyboardKey) {
        const Json& key = member(args, "key");
        if (!key.is_string() || trim(key.get_ref<const std::string&>()).empty())
            return refuse(codes::invalid_arguments, std::string(messages::key_missing));
        auto code = key_code(key.get_ref<const std::string&>());
        if (!code) return refuse(codes::invalid_arguments, fill(messages::key_unknown, {key.get_ref<const std::string&>()}));
        state = backend.press_key(*target, *code, flag(args, "command") ? Command::With : Command::Without);
    } else {
        auto text = typed_text(args);
        if (!text) return std::unexpected(std::move(text.error()));
        state = backend.type_text(*target, *text, *m_interrupt);
    }
    if (!state) return std::unexpected(std::move(state.error()));
    return action_result(tool.name, args, *state);
}

Outcome<ComputerExecutor::WindowPoint> ComputerExecutor::resolve_point(std::int64_t window_id, double x, double y,
                                                       const WindowInfo& window) const {
    auto id = std::to_string(window_id);
    if (!m_last_pixel_frame || m_last_pixel_frame->window_id != window_id)
        return refuse(codes::no_visual_frame, fill(messages::no_visual_frame, {plain_number(x), plain_number(y), id}));
    const auto& frame = *m_last_pixel_frame;
    if ((frame.x == 0 && frame.y == 0 && frame.width == 0 && frame.height == 0) || frame.image_width == 0 ||
        frame.image_height == 0)
        return refuse(codes::target_gone, fill(messages::frame_zero, {id}));
    auto pid = window_pid(window);
    if (!pid) return std::unexpected(std::move(pid.error()));
    auto live = m_ax.window_frame(window_id, *pid);
    if (!live) return std::unexpected(std::move(live.error()));
    if (moved(frame.x, live->x) || moved(frame.y, live->y) || moved(frame.width, live->width) ||
        moved(frame.height, live->height))
        return refuse(codes::target_gone,
                      fill(messages::window_moved,
                           {id, plain_number(frame.x), plain_number(frame.y), plain_number(frame.width),
                            plain_number(frame.height), plain_number(live->x), plain_number(live->y),
                            plain_number(live->width), plain_number(live->height)}));
    if (x < 0 || y < 0 || x > frame.image_width || y > frame.image_height)
        return refuse(codes::outside_scope,
                      fill(messages::point_outside, {plain_number(x), plain_number(y), id,
                                                     std::to_string(frame.image_width),
                                                     std::to_string(frame.image_height)}));
    // X posts whole pixels: the point is rounded once, here, and every check looks at that pixel.
    return WindowPoint{std::round(frame.x + x * frame.width / frame.image_width),
                       std::round(frame.y + y * frame.height / frame.image_height), *pid};
}

Outcome<void> ComputerExecutor::require_window_on_top(const WindowPoint& point, const WindowInfo& window,
                                                     EffectBackend& backend) const {
    auto top = backend.window_at(point.x, point.y);
    if (!top) return std::unexpected(std::move(top.error()));
    auto id = std::to_string(window.window_id);
    if (!*top) return refuse(codes::forbidden_target, fill(messages::point_bare, {plain_number(point.x), plain_number(point.y), id}));
    // Another window of the same application is another window all the same.
    if ((*top)->window_id == window.window_id && identity_of(**top) == identity_of(window)) return {};
    return refuse(codes::forbidden_target,
                  fill(messages::point_covered, {plain_number(point.x), plain_number(point.y),
                                                 std::to_string((*top)->window_id), window_label(**top), id}));
}

Outcome<Json> ComputerExecutor::coordinate_action(const ToolRow& tool, const Json& args, EffectBackend& backend) {
    if (!tool.aims_at_points) return refuse(codes::invalid_arguments, fill(messages::coordinates_tool, {tool.name}));
    auto window_id = as_int64(member(args, "window_id"));
    if (!window_id) return refuse(codes::invalid_arguments, std::string(messages::coordinates_window_id));
    auto x = number_arg(args, "x");
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = number_arg(args, "y");
    if (!y) return std::unexpected(std::move(y.error()));
    if (has_member(args, "element_ref")) return refuse(codes::invalid_arguments, std::string(messages::both_lanes));
    auto window = require_conceded(*window_id, WindowUse::Act);
    if (!window) return std::unexpected(std::move(window.error()));
    auto point = resolve_point(*window_id, *x, *y, *window);
    if (!point) return std::unexpected(std::move(point.error()));
    auto on_screen = require_on_screen(point->x, point->y, *window_id, backend);
    if (!on_screen) return std::unexpected(std::move(on_screen.error()));
    auto on_top = require_window_on_top(*point, *window, backend);
    if (!on_top) return std::unexpected(std::move(on_top.error()));
    auto hit = m_ax.element_at(point->x, point->y);
    if (!hit) return std::unexpected(std::move(hit.error()));

    auto outcome = [&]() -> Outcome<ActionState> {
        if (hit->secure) return std::unexpected(credential_field_failure(hit->role));
        // The point must land in the granted window's application, not in a window above it.
        auto owner = m_ax.process_of(hit->handle);
        if (!owner || *owner != point->pid)
            return refuse(codes::forbidden_target,
                          fill(messages::point_other_process,
                               {plain_number(point->x), plain_number(point->y), std::to_string(*window_id)}));
        if (tool.tool == Tool::MouseClick)
            return backend.act_at(ClickAction{clicks_of(args)}, *window_id, point->x, point->y);
        if (tool.tool == Tool::MouseScroll) {
            auto axes = scroll_axes(args);
            if (!axes) return std::unexpected(std::move(axes.error()));
            return backend.act_at(ScrollAction{axes->vertical, axes->horizontal}, *window_id, point->x, point->y);
        }
        auto text = typed_text(args);
        if (!text) return std::unexpected(std::move(text.error()));
        return backend.type_text(ElementTarget{ElementFrame{point->x, point->y, 0, 0}, hit->handle, *window_id}, *text,
                                 *m_interrupt);
    }();
    m_ax.forget({hit->handle});
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return action_result(tool.name, args, *outcome);
}

} // namespace norvalesk::gate::computer
