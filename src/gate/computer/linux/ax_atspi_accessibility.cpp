#include "gate/computer/linux/ax_atspi_accessibility.hpp"

#include "gate/computer/linux/ax_bus.hpp"
#include "gate/computer/linux/ax_focus.hpp"
#include "gate/computer/linux/ax_handles.hpp"
#include "gate/computer/linux/ax_reads.hpp"
#include "gate/computer/linux/ax_search.hpp"
#include "gate/computer/linux/ax_thread.hpp"
#include "gate/computer/linux/ax_window_match.hpp"
#include "gate/computer/linux/ax_x11_windows.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace norvalesk::gate::computer::ax {

namespace {

constexpr std::string_view capture_not_found =
    "A janela {} não expõe uma janela na árvore de acessibilidade do app (fechada, minimizada ou sem suporte a AX); "
    "nada é lido dela.";
constexpr std::string_view window_frame_not_found =
    "A janela {} não está mais aberta na árvore de acessibilidade do app (fechou desde o quadro de pixels); nenhum "
    "evento é postado.";
constexpr std::string_view window_frame_without_geometry =
    "A janela {} não expõe geometria viva agora; o ponto do quadro antigo não resolve sobre ela — capture um novo "
    "quadro, nenhum evento é postado.";
constexpr std::string_view nothing_at_point =
    "Nenhum elemento de acessibilidade responde no ponto ({}, {}) (erro AX {}): a máquina não confirma o que existe "
    "ali e nada é postado às cegas.";
constexpr std::string_view unregistered_ref = "O element_ref não está mais registrado nesta sessão.";
constexpr std::string_view ref_without_frame =
    "O elemento do ref não responde mais (a janela fechou ou ele foi removido da tela).";

// Elements at this depth are captured, their children never read.
constexpr int depth_bound = 48;
// Point hits descend one level per call; real trees are far shallower.
constexpr int hit_depth_bound = 64;
// One search for keyboard focus, through every frame it looks at, gives up here.
constexpr std::chrono::seconds focus_budget{5};
// A capture of an application that answers slowly stops here with what it has.
constexpr std::chrono::seconds capture_budget{10};

HandleRegistry& handles() { return HandleRegistry::instance(); }

// Both on the accessibility thread only. Without a display no window can be matched.
AtspiBus& bus() { return AtspiThread::instance().bus(); }
XWindows* x_windows() { return AtspiThread::instance().windows(); }

std::optional<ElementRef> frame_for(const WindowFacts& facts, std::int32_t pid) {
    std::vector<ElementRef> frames;
    std::vector<FrameCandidate> candidates;
    for (const auto& application : reads::applications(bus(), pid)) {
        for (auto& frame : reads::children(bus(), application)) {
            candidates.push_back(FrameCandidate{reads::title(bus(), frame), reads::frame(bus(), frame)});
            frames.push_back(std::move(frame));
        }
    }
    auto chosen = best_frame(candidates, facts);
    if (!chosen) return std::nullopt;
    return std::move(frames[*chosen]);
}

// The AT-SPI frame of an X11 window: the top-level of the window's process that sits where the
// window is (AT-SPI knows nothing of X ids).
std::optional<ElementRef> window_element(std::int64_t window_id, std::int32_t pid) {
    XWindows* windows = x_windows();
    if (!windows) return std::nullopt;
    auto facts = windows->facts(window_id);
    // A window id that now belongs to another process is not the window that was listed.
    if (!facts || (facts->pid && *facts->pid != pid)) return std::nullopt;
    return frame_for(*facts, pid);
}

std::optional<ElementRef> window_element(std::int64_t window_id) {
    XWindows* windows = x_windows();
    if (!windows) return std::nullopt;
    auto facts = windows->facts(window_id);
    if (!facts || !facts->pid) return std::nullopt;
    return frame_for(*facts, *facts->pid);
}

// Without X11's help (no display, or a window without a pid): the showing frames that hold
// the point, an active one first.
std::optional<ElementRef> frame_holding(double x, double y) {
    std::optional<ElementRef> fallback;
    for (const auto& application : reads::applications(bus())) {
        for (auto& frame : reads::children(bus(), application)) {
            auto extents = reads::frame(bus(), frame);
            if (!extents || x < extents->x || y < extents->y || x >= extents->x + extents->width ||
                y >= extents->y + extents->height || !reads::has_state(bus(), frame, ATSPI_STATE_SHOWING))
                continue;
            if (reads::has_state(bus(), frame, ATSPI_STATE_ACTIVE)) return std::move(frame);
            if (!fallback) fallback = std::move(frame);
        }
    }
    return fallback;
}

std::optional<ElementRef> top_frame_at(double x, double y) {
    XWindows* windows = x_windows();
    if (!windows) return frame_holding(x, y);
    // What X11 shows on top decides: frames of windows below it must not answer, and where X11
    // shows no window nothing does.
    auto window = windows->window_at(x, y);
    if (!window) return std::nullopt;
    auto facts = windows->facts(*window);
    if (!facts) return std::nullopt;
    if (facts->pid) return frame_for(*facts, *facts->pid);
    // Some popups carry no pid: only the frames' own extents can tell.
    return frame_holding(x, y);
}

// The window manager's active window first, then every frame that calls itself active (a menu
// or popup holds the focus in a top-level of its own).
std::vector<ElementRef> active_frames() {
    std::vector<ElementRef> frames;
    if (XWindows* windows = x_windows()) {
        if (auto active = windows->active_window())
            if (auto frame = window_element(*active)) frames.push_back(std::move(*frame));
    }
    for (const auto& application : reads::applications(bus()))
        for (auto& frame : reads::children(bus(), application))
            if (std::find(frames.begin(), frames.end(), frame) == frames.end() &&
                reads::has_state(bus(), frame, ATSPI_STATE_ACTIVE))
                frames.push_back(std::move(frame));
    return frames;
}

Outcome<std::vector<CapturedElement>> capture_on_thread(std::int64_t window_id, std::int32_t pid,
                                                        std::size_t node_limit) {
    auto window = window_element(window_id, pid);
    if (!window) return refuse(codes::forbidden_target, fill(capture_not_found, {plain_number(window_id)}));
    std::vector<CapturedElement> captured;
    if (node_limit == 0) return captured;

    const auto give_up_at = std::chrono::steady_clock::now() + capture_budget;
    std::vector<std::pair<ElementRef, int>> stack;
    stack.emplace_back(std::move(*window), 0);
    std::size_t visited = 0;
    while (!stack.empty()) {
        auto [element, depth] = std::move(stack.back());
        stack.pop_back();

        CapturedElement node;
        node.role = reads::role(bus(), element);
        node.secure = reads::is_secure(node.role);
        // A credential is never read, nor anything whose role could not be told.
        if (!node.secure && !node.role.empty()) node.value = reads::value(bus(), element);
        node.handle = handles().add(element);
        node.title = reads::title(bus(), element);
        node.description = reads::description(bus(), element);
        node.frame = reads::frame(bus(), element).value_or(ElementFrame{});
        captured.push_back(std::move(node));
        // Pushed in order, so the last child is visited first.
        if (depth < depth_bound)
            for (auto& child : reads::children(bus(), element)) stack.emplace_back(std::move(child), depth + 1);

        if (++visited == node_limit) break;
        // An application that stopped answering yields nothing more worth listing.
        if (bus().hung(element.bus) || std::chrono::steady_clock::now() >= give_up_at) break;
    }
    return captured;
}

// Where an element answers no child at a point, its children are asked directly: a widget that
// embeds another application's tree (a web view's page) answers none, nor do some levels of
// the embedded tree itself. Only a few children are worth reading one by one.
constexpr std::size_t hit_children_bound = 64;

std::optional<ElementRef> child_holding(const ElementRef& element, double x, double y) {
    auto children = reads::children(bus(), element);
    if (children.size() > hit_children_bound) return std::nullopt;
    for (auto& child : children) {
        auto extents = reads::frame(bus(), child);
        if (extents && x >= extents->x && y >= extents->y && x < extents->x + extents->width &&
            y < extents->y + extents->height)
            return std::move(child);
    }
    return std::nullopt;
}

// The application whose tree holds the element: for an embedded tree (a web view's page, served
// by a process of its own) the one that embeds it, found by going up through the parents.
std::optional<std::int32_t> owning_process(ElementRef element) {
    for (int level = 0; level < hit_depth_bound && element.path != reads::application_root_path; ++level) {
        auto parent = reads::parent(bus(), element);
        if (!parent) break;
        element = std::move(*parent);
    }
    return reads::process_id(bus(), element);
}

Outcome<PointHit> element_at_on_thread(double x, double y) {
    auto frame = top_frame_at(x, y);
    if (!frame)
        return refuse(codes::target_gone, fill(nothing_at_point, {plain_number(x), plain_number(y), "0"}));
    ElementRef deepest = std::move(*frame);
    for (int level = 0; level < hit_depth_bound; ++level) {
        auto child = reads::child_at(bus(), deepest, x, y);
        if (!child) child = child_holding(deepest, x, y);
        if (!child) break;
        deepest = std::move(*child);
    }
    PointHit hit;
    hit.role = reads::role(bus(), deepest);
    hit.title = reads::title(bus(), deepest);
    hit.secure = reads::is_secure(hit.role);
    hit.handle = handles().add(deepest);
    return hit;
}

Outcome<ElementFrame> window_frame_on_thread(std::int64_t window_id, std::int32_t pid) {
    auto window = window_element(window_id, pid);
    if (!window) return refuse(codes::target_gone, fill(window_frame_not_found, {plain_number(window_id)}));
    // The pixel frame was taken of the X client area, and an AT-SPI frame's extents include the
    // window manager's decoration: the live geometry must come from the same source to compare.
    auto* windows = x_windows();
    auto facts = windows ? windows->facts(window_id) : std::nullopt;
    if (!facts || !reads::frame(bus(), *window)) {
        return refuse(codes::target_gone, fill(window_frame_without_geometry, {plain_number(window_id)}));
    }
    return facts->bounds;
}

} // namespace

// The element last found holding focus for a target: while it keeps focus only it, and what
// lies below it, is read again. Only the accessibility thread touches it.
struct AtspiAccessibility::FocusMemory {
    std::int64_t target = 0;
    std::optional<ElementRef> focused;
    KeyboardFocus answer;
};

namespace {

FocusFinder focus_finder(FocusFinder::Caches caches) {
    return FocusFinder(bus(), caches, std::chrono::steady_clock::now() + focus_budget);
}

std::optional<FocusedState> focused_state_on_thread() {
    auto finder = focus_finder(FocusFinder::Caches::Read);
    for (const auto& frame : active_frames()) {
        auto found = finder.deepest_below(frame);
        if (!found.focused) {
            if (found.cut) return std::nullopt;
            continue;
        }
        FocusedState state;
        state.role = reads::role(bus(), *found.focused);
        if (state.role.empty()) return std::nullopt;
        state.title = reads::title(bus(), *found.focused);
        return state;
    }
    return std::nullopt;
}

// The role is read afresh on every call, remembered focus or not: an application may turn the
// focused field into a password field at any time.
KeyboardFocus keyboard_focus_on_thread(std::int64_t handle, AtspiAccessibility::FocusMemory& memory) {
    using Where = KeyboardFocus::Where;
    auto target = handles().find(handle);
    if (!target) return {Where::TargetGone};
    const auto states = reads::states(bus(), *target);
    // A destroyed element no longer answers, or answers as defunct.
    if (states == 0 || reads::holds(states, ATSPI_STATE_DEFUNCT)) return {Where::TargetGone};

    auto remember = [&](ElementRef element, Where where) {
        KeyboardFocus answer{where, false, reads::role(bus(), element)};
        answer.secure = reads::is_secure(answer.role);
        memory = AtspiAccessibility::FocusMemory{handle, std::move(element), answer};
        return answer;
    };
    // While the remembered element keeps focus, only it and what lies below it are read again.
    if (memory.target == handle && memory.focused && reads::has_state(bus(), *memory.focused, ATSPI_STATE_FOCUSED)) {
        auto finder = focus_finder(FocusFinder::Caches::Skip);
        auto deeper = finder.deepest_below(*memory.focused);
        if (deeper.focused && !deeper.cut) return remember(std::move(*deeper.focused), memory.answer.where);
    }
    memory = AtspiAccessibility::FocusMemory{};
    auto finder = focus_finder(FocusFinder::Caches::Read);
    auto inside = finder.deepest_below(*target);
    if (inside.cut) return {Where::Unknown};
    if (inside.focused) return remember(std::move(*inside.focused), Where::Target);
    for (const auto& frame : active_frames()) {
        auto focused = finder.deepest_below(frame);
        if (focused.cut) return {Where::Unknown};
        if (focused.focused) return remember(std::move(*focused.focused), Where::Elsewhere);
    }
    return {Where::Unknown};
}

} // namespace

std::shared_ptr<AtspiAccessibility> AtspiAccessibility::open() {
    AtspiThread::instance(); // starts connecting now, so the first tool does not wait for it
    auto ax = std::shared_ptr<AtspiAccessibility>(new AtspiAccessibility());
    ax->m_focus_memory = std::make_shared<FocusMemory>();
    return ax;
}

bool AtspiAccessibility::trusted() { return AtspiThread::instance().connected(); }

Outcome<std::vector<CapturedElement>> AtspiAccessibility::capture(std::int64_t window_id, std::int32_t pid,
                                                                 std::size_t node_limit) {
    using Result = Outcome<std::vector<CapturedElement>>;
    Result unreachable = refuse(codes::forbidden_target, fill(capture_not_found, {plain_number(window_id)}));
    return AtspiThread::instance().call<Result>([=] { return capture_on_thread(window_id, pid, node_limit); },
                                                std::move(unreachable));
}

Outcome<ElementSearch> AtspiAccessibility::search(std::int64_t window_id, std::int32_t pid, std::size_t node_limit,
                                                  const std::string& folded_query, std::size_t match_limit) {
    using Result = Outcome<ElementSearch>;
    Result unreachable = refuse(codes::forbidden_target, fill(capture_not_found, {plain_number(window_id)}));
    return AtspiThread::instance().call<Result>(
        [=]() -> Result {
            auto window = window_element(window_id, pid);
            if (!window) return refuse(codes::forbidden_target, fill(capture_not_found, {plain_number(window_id)}));
            return search_tree(bus(), *window, node_limit, folded_query, match_limit,
                               std::chrono::steady_clock::now() + capture_budget);
        },
        std::move(unreachable));
}

void AtspiAccessibility::forget(const std::vector<std::int64_t>& ids) { handles().remove(ids); }

Outcome<ElementFrame> AtspiAccessibility::frame_of(std::int64_t handle) {
    Outcome<ElementFrame> unreachable = refuse(codes::unknown_ref, std::string(unregistered_ref));
    return AtspiThread::instance().call<Outcome<ElementFrame>>(
        [handle]() -> Outcome<ElementFrame> {
            auto element = handles().find(handle);
            if (!element) return refuse(codes::unknown_ref, std::string(unregistered_ref));
            auto frame = reads::frame(bus(), *element);
            if (!frame) return refuse(codes::target_gone, std::string(ref_without_frame));
            return *frame;
        },
        std::move(unreachable));
}

Outcome<ElementFrame> AtspiAccessibility::window_frame(std::int64_t window_id, std::int32_t pid) {
    Outcome<ElementFrame> unreachable =
        refuse(codes::target_gone, fill(window_frame_not_found, {plain_number(window_id)}));
    return AtspiThread::instance().call<Outcome<ElementFrame>>(
        [=] { return window_frame_on_thread(window_id, pid); }, std::move(unreachable));
}

Outcome<PointHit> AtspiAccessibility::element_at(double x, double y) {
    Outcome<PointHit> unreachable =
        refuse(codes::target_gone, fill(nothing_at_point, {plain_number(x), plain_number(y), "0"}));
    return AtspiThread::instance().call<Outcome<PointHit>>([=] { return element_at_on_thread(x, y); },
                                                           std::move(unreachable));
}

std::optional<std::int32_t> AtspiAccessibility::process_of(std::int64_t handle) {
    return AtspiThread::instance().call<std::optional<std::int32_t>>(
        [handle]() -> std::optional<std::int32_t> {
            auto element = handles().find(handle);
            if (!element) return std::nullopt;
            return owning_process(std::move(*element));
        },
        std::nullopt);
}

void AtspiAccessibility::focus(std::int64_t handle) {
    AtspiThread::instance().call<bool>(
        [handle] {
            auto element = handles().find(handle);
            if (!element) return false;
            return reads::grab_focus(bus(), *element); // a refusal is not the caller's failure
        },
        false);
}

std::optional<FocusedState> AtspiAccessibility::focused_state() {
    return AtspiThread::instance().call<std::optional<FocusedState>>([] { return focused_state_on_thread(); },
                                                                     std::nullopt);
}

KeyboardFocus AtspiAccessibility::keyboard_focus(std::int64_t handle) {
    return AtspiThread::instance().call<KeyboardFocus>(
        [handle, memory = m_focus_memory] { return keyboard_focus_on_thread(handle, *memory); },
        KeyboardFocus{});
}

std::optional<std::string> AtspiAccessibility::read_value(std::int64_t handle) {
    return AtspiThread::instance().call<std::optional<std::string>>(
        [handle]() -> std::optional<std::string> {
            auto element = handles().find(handle);
            if (!element) return std::nullopt;
            const auto role = reads::role(bus(), *element);
            if (role.empty() || reads::is_secure(role)) return std::nullopt;
            return reads::value(bus(), *element);
        },
        std::nullopt);
}

} // namespace norvalesk::gate::computer::ax
