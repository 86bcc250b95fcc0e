#include "gate/computer/executor.hpp"
#include "gate/computer/tool_messages.hpp"
#include "support/encoding.hpp"

namespace norvalesk::gate::computer {

namespace {
constexpr std::size_t max_jpeg_bytes = 1'200'000;
}

void ComputerExecutor::record_listing(const std::vector<WindowInfo>& windows) {
    std::map<std::int64_t, WindowInfo> listed;
    for (const auto& window : windows) listed.insert_or_assign(window.window_id, window);
    m_listed = std::move(listed);
    // A granted id first seen now is pinned to the window that holds it now.
    if (m_scope)
        for (auto id : m_scope->window_ids)
            if (auto found = m_listed.find(id); found != m_listed.end())
                m_scope->owners.try_emplace(id, identity_of(found->second));
}

Outcome<Json> ComputerExecutor::window_list(EffectBackend& backend) {
    auto windows = backend.list_windows();
    if (!windows) return std::unexpected(std::move(windows.error()));
    record_listing(*windows);
    Json list = Json::array();
    for (const auto& window : *windows) list.push_back(window_json(window));
    return Json{{"windows", std::move(list)}, {"count", m_listed.size()}};
}

Outcome<Json> ComputerExecutor::screen_capture(const Json& args, EffectBackend& backend) {
    const Json& mode = member(args, "mode");
    if (mode.is_string()) {
        const auto& name = mode.get_ref<const std::string&>();
        if (name == "pixels") return capture_pixels(args, backend);
        if (name != "metadata") return refuse(codes::invalid_arguments, fill(messages::capture_mode, {name}));
    }

    auto window_id = as_int64(member(args, "window_id"));
    if (!window_id) return refuse(codes::invalid_arguments, std::string(messages::capture_metadata_window_id));
    auto recorded = require_conceded(*window_id, WindowUse::Read);
    if (!recorded) return std::unexpected(std::move(recorded.error()));
    auto fresh = backend.list_windows();
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    const WindowInfo* found = nullptr;
    for (const auto& window : *fresh)
        if (window.window_id == *window_id) found = &window; // the later entry wins, as in the listing
    // An id that another application took over describes a window that was never granted.
    if (found && owned_as_granted(*found)) return window_json(*found);
    auto gone = window_json(*recorded);
    gone["available"] = false;
    return gone;
}

Outcome<Json> ComputerExecutor::capture_pixels(const Json& args, EffectBackend& backend) {
    const Json& ask = member(args, "ask");
    if (!ask.is_string() || trim(ask.get_ref<const std::string&>()).empty())
        return refuse(codes::invalid_arguments, std::string(messages::capture_ask));

    bool fullscreen = false;
    const Json& scope = member(args, "scope");
    if (scope.is_string()) {
        const auto& name = scope.get_ref<const std::string&>();
        if (name == "fullscreen") fullscreen = true;
        else if (name != "window") return refuse(codes::invalid_arguments, fill(messages::capture_scope, {name}));
    }

    CaptureTarget target = FullScreenTarget{};
    std::int64_t window_id = 0;
    if (!fullscreen) {
        auto id = as_int64(member(args, "window_id"));
        if (!id) return refuse(codes::invalid_arguments, std::string(messages::capture_pixels_window_id));
        window_id = *id;
        auto conceded = require_conceded(window_id, WindowUse::Read);
        if (!conceded) return std::unexpected(std::move(conceded.error()));
        auto fresh = backend.list_windows();
        if (!fresh) return std::unexpected(std::move(fresh.error()));
        record_listing(*fresh);
        auto listed = m_listed.find(window_id);
        if (listed == m_listed.end() || !owned_as_granted(listed->second))
            return refuse(codes::target_gone, fill(messages::capture_target_gone, {std::to_string(window_id)}));
        target = WindowTarget{window_id, listed->second.bounds};
    } else {
        if (!m_scope) return refuse(codes::forbidden_target, std::string(messages::capture_fullscreen_no_session));
        if (!m_scope->fullscreen)
            return refuse(codes::fullscreen_not_granted, std::string(messages::capture_fullscreen_not_granted));
    }

    if (m_frames_left == 0) return refuse(codes::vision_budget, std::string(messages::vision_budget));
    --m_frames_left; // spent before the capture, whatever happens next

    auto pixels = backend.capture_pixels(target);
    if (!pixels) return std::unexpected(std::move(pixels.error()));
    if (pixels->jpeg.size() > max_jpeg_bytes) return refuse(codes::frame_too_large, std::string(messages::frame_too_large));

    if (fullscreen) m_last_pixel_frame.reset();
    else
        m_last_pixel_frame = PixelFrame{pixels->x, pixels->y, pixels->width, pixels->height, window_id,
                                        pixels->image_width, pixels->image_height};

    return Json{
        {"mode", "pixels"},
        {"scope", fullscreen ? "fullscreen" : "window"},
        {"window_id", fullscreen ? Json(nullptr) : Json(window_id)},
        {"width", pixels->image_width},
        {"height", pixels->image_height},
        {"bytes", pixels->jpeg.size()},
        {"bounds", bounds_json(pixels->x, pixels->y, pixels->width, pixels->height)},
        {"image_space", Json{{"width", pixels->image_width}, {"height", pixels->image_height}}},
        {"ask", ask},
        {"format", "jpeg"},
        {"data_url", "data:image/jpeg;base64," + support::base64_encode(support::bytes_of(pixels->jpeg))},
        {"frames_left", m_frames_left},
        {"note", messages::pixels_note},
    };
}

} // namespace norvalesk::gate::computer
