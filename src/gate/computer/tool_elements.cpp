#include "gate/computer/tool_elements.hpp"

#include "gate/computer/executor.hpp"
#include "gate/computer/tool_messages.hpp"
#include "support/utf8.hpp"

namespace norvalesk::gate::computer {

namespace {
constexpr std::size_t node_limit = 2000;
constexpr std::size_t max_refs = 40;
} // namespace

std::string fold_text(std::string_view text) {
    const std::u32string lowered = support::decode_utf8(support::lower_case(text));
    std::string out;
    out.reserve(text.size());
    for (char32_t c : lowered) {
        if (c >= 0xE0 && c <= 0xFF) {
            if (c <= 0xE5) c = U'a';
            else if (c == 0xE7) c = U'c';
            else if (c >= 0xE8 && c <= 0xEB) c = U'e';
            else if (c >= 0xEC && c <= 0xEF) c = U'i';
            else if (c == 0xF1) c = U'n';
            else if ((c >= 0xF2 && c <= 0xF6)) c = U'o';
            else if (c >= 0xF9 && c <= 0xFC) c = U'u';
            else if (c == 0xFD || c == 0xFF) c = U'y';
        }
        support::append_utf8(out, c);
    }
    return out;
}

bool element_matches(const CapturedElement& element, std::string_view folded_query) {
    auto contains = [&](std::string_view candidate) {
        return fold_text(candidate).find(folded_query) != std::string::npos;
    };
    if (contains(element.role)) return true;
    if (element.title && contains(*element.title)) return true;
    if (element.description && contains(*element.description)) return true;
    return element.value && !element.secure && contains(*element.value);
}

Outcome<std::int32_t> window_pid(const WindowInfo& window) {
    if (window.pid) return *window.pid;
    return refuse(codes::target_gone, fill(messages::no_pid, {std::to_string(window.window_id)}));
}

void merge_state(Json& answer, const ActionState& state) {
    if (state.focused_role)
        answer["focused"] = Json{{"role", *state.focused_role},
                                 {"title", state.focused_title ? Json(*state.focused_title) : Json(nullptr)}};
    if (state.value_after) answer["value_after"] = *state.value_after;
}

Outcome<Json> ComputerExecutor::find_element(const Json& args) {
    auto window_id = int_arg(args, "window_id");
    if (!window_id) return std::unexpected(std::move(window_id.error()));
    const Json& query = member(args, "query");
    if (!query.is_string() || trim(query.get_ref<const std::string&>()).empty())
        return refuse(codes::invalid_arguments, std::string(messages::find_query));
    auto window = require_conceded(*window_id, WindowUse::Act);
    if (!window) return std::unexpected(std::move(window.error()));
    auto pid = window_pid(*window);
    if (!pid) return std::unexpected(std::move(pid.error()));
    auto folded = fold_text(trim(query.get_ref<const std::string&>()));
    auto found = m_ax.search(*window_id, *pid, node_limit, folded, max_refs);
    if (!found) return std::unexpected(std::move(found.error()));

    m_ax.forget(drop_refs());
    Json refs = Json::array();
    for (const auto& element : found->matches) {
        auto number = m_next_ref++;
        m_refs.emplace(number, ElementRef{element.role, element.title, *window_id, element.handle, element.frame, element.secure,
                                          identity_of(*window)});
        refs.push_back(Json{
            {"element_ref", number},
            {"role", element.role},
            {"title", element.title ? Json(*element.title) : Json(nullptr)},
            {"description", element.description ? Json(*element.description) : Json(nullptr)},
            {"bounds", bounds_json(element.frame.x, element.frame.y, element.frame.width, element.frame.height)},
        });
    }
    auto count = refs.size();
    Json answer{{"window_id", *window_id}, {"query", query},      {"count", count},
                {"truncated", found->truncated}, {"refs", std::move(refs)}, {"note", messages::find_note}};
    // "count": 0 from a walk that stopped early does not mean the element is not there.
    if (count == 0 && found->cut) answer["partial"] = true;
    return answer;
}

Outcome<Json> ComputerExecutor::window_focus(const Json& args, EffectBackend& backend) {
    auto window_id = int_arg(args, "window_id");
    if (!window_id) return std::unexpected(std::move(window_id.error()));
    auto window = require_conceded(*window_id, WindowUse::Act);
    if (!window) return std::unexpected(std::move(window.error()));
    auto pid = window_pid(*window);
    if (!pid) return std::unexpected(std::move(pid.error()));
    auto state = backend.raise_window(*window_id, *pid);
    if (!state) return std::unexpected(std::move(state.error()));
    Json answer{{"window_id", *window_id}, {"raised", true}};
    merge_state(answer, *state);
    return answer;
}

Outcome<Json> ComputerExecutor::application_open(const Json& args, EffectBackend& backend) {
    const Json& given = member(args, "bundle_id");
    if (!given.is_string() || trim(given.get_ref<const std::string&>()).empty())
        return refuse(codes::invalid_arguments, std::string(messages::open_bundle_id));
    const auto& raw = given.get_ref<const std::string&>();
    auto bundle_id = trim(raw);
    bool owned = false;
    if (m_scope)
        for (auto id : m_scope->window_ids) {
            auto listed = m_listed.find(id);
            if (listed != m_listed.end() && listed->second.bundle_id && *listed->second.bundle_id == bundle_id) {
                owned = true;
                break;
            }
        }
    if (!owned) return refuse(codes::outside_scope, fill(messages::open_outside_scope, {raw}));
    auto opened = backend.open_application(bundle_id);
    if (!opened) return std::unexpected(std::move(opened.error()));
    return Json{{"bundle_id", bundle_id}, {"status", "opened"}};
}

} // namespace norvalesk::gate::computer
