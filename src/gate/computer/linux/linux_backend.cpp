/*
 * Carries out pointer, keyboard, window and capture actions on an X11 desktop, combining an
 * accessibility layer with X input. An action holds one mutex while it finds its aim point or
 * settles the focus, posts its input and reads back what is focused. Key actions also hand the
 * input layer a guard, which calls back into this class to confirm that the target element still
 * has the keyboard. Input goes through a connection of its own, apart from the desktop object that
 * answers captures and window queries. Launching an application is the exception: it goes to the
 * opener without taking the mutex.
 */
#include "gate/computer/linux/linux_backend.hpp"

#include "gate/computer/actions.hpp"
#include "gate/computer/linux/window_activation.hpp"
#include "gate/computer/linux/x11_connection.hpp"
#include "gate/computer/linux/x11_desktop.hpp"
#include "gate/computer/linux/xtest_input.hpp"
#include "support/utf8.hpp"

#include <thread>
#include <type_traits>
#include <variant>

namespace norvalesk::gate::computer::x11 {

namespace {

// Focus is expected to stay in an element with this role after Tab or Return, so typing does not
// wait for it to move.
constexpr std::string_view multi_line_text_role = "AXTextArea";

// A typed Tab or Return may move focus to the next field.
bool moves_focus(char32_t character) { return character == U'\t' || character == U'\n' || character == U'\r'; }

} // namespace

Result<std::shared_ptr<LinuxBackend>> LinuxBackend::open(std::shared_ptr<DesktopAccessibility> ax,
                                                         const std::string& display_name) {
    // Refused here because the methods below use the accessibility layer without checking it for
    // null.
    if (!ax) return failure("the desktop backend needs an accessibility layer");
    auto desktop = NV_TRY(X11Desktop::open(display_name));
    auto input_connection = NV_TRY(Connection::open(display_name));
    return std::shared_ptr<LinuxBackend>(
        new LinuxBackend(std::move(ax), std::move(desktop), std::move(input_connection), display_name));
}

// The input object is built on the connection that m_input_connection owns, so that member must be
// initialised first. The order of declaration in the class decides this, not the order of this
// list.
LinuxBackend::LinuxBackend(std::shared_ptr<DesktopAccessibility> ax, std::unique_ptr<X11Desktop> desktop,
                           std::unique_ptr<Connection> input_connection, std::string display_name)
    : m_ax(std::move(ax)),
      m_desktop(std::move(desktop)),
      m_input_connection(std::move(input_connection)),
      m_input(std::make_unique<input::XTestInput>(*m_input_connection)),
      m_opener(std::move(display_name)) {}

LinuxBackend::~LinuxBackend() = default;

// An explicit aim wins. Otherwise the centre of the element's current frame is used, since it may
// have moved since the target was recorded, and the recorded frame serves only when no live one is
// available. A frame at x 100 with width 50 gives x 125.
LinuxBackend::AimPoint LinuxBackend::aim_point(const ElementTarget& target) {
    if (target.aim) return {target.aim->x, target.aim->y};
    auto live = m_ax->frame_of(target.handle);
    const ElementFrame& frame = live ? *live : target.frame;
    return {frame.x + frame.width * 0.5, frame.y + frame.height * 0.5};
}

// With no focused element to read, the role and title keep their defaults; that is not an error.
ActionState LinuxBackend::state_after() {
    ActionState state;
    if (auto focused = m_ax->focused_state()) {
        state.focused_role = focused->role;
        state.focused_title = focused->title;
    }
    return state;
}

// Asks for the element to be focused, then waits only until the X focus is inside its window.
// Whether the element itself got the keyboard is left to require_focus_on_target, which runs from
// the key guard.
Outcome<void> LinuxBackend::focus_for_keys(const ElementTarget& target) {
    m_ax->focus(target.handle);
    if (!await_focus_inside(*m_input_connection, target.window_id, focus_settle_limit))
        return std::unexpected(focus_elsewhere(target.window_id));
    return {};
}

Outcome<void> LinuxBackend::require_focus_on_target(const ElementTarget& target, KeyProgress progress) {
    using Where = KeyboardFocus::Where;
    auto focus = m_ax->keyboard_focus(target.handle);
    // Before the first key the application may still be moving focus to the element it was
    // asked to focus; later, an unknown focus refuses at once.
    const auto settled_by = std::chrono::steady_clock::now() + focus_settle_limit;
    // The wait also ends as soon as X refuses the keyboard for this window, because more polling
    // would only delay that answer. The switch below then asks again to obtain the reason.
    while (focus.where == Where::Unknown && progress.typed == 0 && std::chrono::steady_clock::now() < settled_by &&
           m_input->require_keyboard(target.window_id, progress)) {
        std::this_thread::sleep_for(focus_poll_interval);
        focus = m_ax->keyboard_focus(target.handle);
    }
    switch (focus.where) {
    case Where::Unknown: {
        // Where X can tell why (focus left the window, another client holds the keyboard), that
        // is the answer; else no key goes where nothing can tell it would land.
        auto keyboard = m_input->require_keyboard(target.window_id, progress);
        if (!keyboard) return keyboard;
        return std::unexpected(focus_not_found(target.window_id, progress));
    }
    case Where::TargetGone: return std::unexpected(target_element_gone(target.window_id, progress));
    case Where::Target:
    case Where::Elsewhere: break;
    }
    // Tested before the location, so a secure field is refused both when it is the target itself
    // and when focus has moved to it, and is reported as a credential field rather than as lost
    // focus.
    if (focus.secure) return std::unexpected(focused_credential(focus.role, progress));
    if (focus.where == Where::Elsewhere)
        return std::unexpected(focus_left_element(target.window_id, focus.role, progress));
    return {};
}

// Polls until the keyboard focus is reported anywhere but on the target, so that the next check
// does not pass on a focus that is about to move. Running out of time is no error here: the caller
// checks the focus afterwards and decides.
void LinuxBackend::await_focus_moved(const ElementTarget& target) {
    const auto until = std::chrono::steady_clock::now() + focus_key_settle_limit;
    for (auto focus = m_ax->keyboard_focus(target.handle); focus.where == KeyboardFocus::Where::Target;
         focus = m_ax->keyboard_focus(target.handle)) {
        // A text area takes both keys as text: focus stays, and nothing is to be waited for.
        if (focus.role == multi_line_text_role || std::chrono::steady_clock::now() >= until) return;
        std::this_thread::sleep_for(focus_poll_interval);
    }
}

// The click has already been made by now. A secure field in focus turns the result into a failure,
// so the caller gets no ordinary state to carry on from.
Outcome<ActionState> LinuxBackend::after_click() {
    auto state = state_after();
    if (state.focused_role && *state.focused_role == secure_text_role)
        return std::unexpected(credential_field_failure(*state.focused_role));
    return state;
}

Outcome<ActionState> LinuxBackend::move_pointer(const ElementTarget& target) {
    std::lock_guard lock(m_mutex);
    auto point = aim_point(target);
    auto moved = m_input->move_pointer(point.x, point.y, target.window_id);
    if (!moved) return std::unexpected(std::move(moved.error()));
    return state_after();
}

Outcome<ActionState> LinuxBackend::raise_window(std::int64_t window_id, std::int32_t pid) {
    std::lock_guard lock(m_mutex);
    auto raised = activate_window(*m_input_connection, window_id, pid);
    if (!raised) return std::unexpected(std::move(raised.error()));
    // Report the focus the raise produced, not the one it replaced; a manager may also decline.
    (void)await_focus_inside(*m_input_connection, window_id, focus_settle_limit);
    return state_after();
}

// Shares the mutex with the input actions, so a capture waits for a running one to end.
Outcome<CapturedPixels> LinuxBackend::capture_pixels(const CaptureTarget& target) {
    std::lock_guard lock(m_mutex);
    return m_desktop->capture_pixels(target);
}

// Needs no X connection of ours: the launch runs on its own thread for up to the bound.
Outcome<void> LinuxBackend::open_application(const std::string& bundle_id) { return m_opener.open(bundle_id); }

Outcome<ActionState> LinuxBackend::click(const ElementTarget& target, Clicks clicks) {
    std::lock_guard lock(m_mutex);
    auto point = aim_point(target);
    auto clicked = m_input->pointer_click(clicks, point.x, point.y, target.window_id);
    if (!clicked) return std::unexpected(std::move(clicked.error()));
    return after_click();
}

Outcome<ActionState> LinuxBackend::act_at(const PointAction& action, std::int64_t window_id, double x, double y) {
    std::lock_guard lock(m_mutex);
    // Whatever is not a ClickAction is handled as a scroll, so a new kind of point action needs
    // its own branch here. The coordinates are used as given, with no element frame consulted.
    Outcome<void> done = std::visit(
        [&](const auto& act) -> Outcome<void> {
            using Act = std::decay_t<decltype(act)>;
            if constexpr (std::is_same_v<Act, ClickAction>)
                return m_input->pointer_click(act.clicks, x, y, window_id);
            else
                return m_input->scroll(act.vertical, act.horizontal, x, y, window_id);
        },
        action);
    if (!done) return std::unexpected(std::move(done.error()));
    // Only a click gets the credential check; a scroll just reports the state.
    if (std::holds_alternative<ClickAction>(action)) return after_click();
    return state_after();
}

Outcome<ActionState> LinuxBackend::scroll(const ElementTarget& target, std::int32_t vertical, std::int32_t horizontal) {
    std::lock_guard lock(m_mutex);
    auto point = aim_point(target);
    auto scrolled = m_input->scroll(vertical, horizontal, point.x, point.y, target.window_id);
    if (!scrolled) return std::unexpected(std::move(scrolled.error()));
    return state_after();
}

Outcome<ActionState> LinuxBackend::press_key(const ElementTarget& target, std::uint16_t key_code, Command command) {
    std::lock_guard lock(m_mutex);
    auto focused = focus_for_keys(target);
    if (!focused) return std::unexpected(std::move(focused.error()));
    // The guard's callback refers to the target by reference, so it must not be kept beyond this
    // call.
    input::KeyGuard guard{target.window_id,
                          [&](KeyProgress progress) { return require_focus_on_target(target, progress); }};
    auto pressed = m_input->key_press(key_code, command, guard);
    if (!pressed) return std::unexpected(std::move(pressed.error()));
    return state_after();
}

// Focuses the element, types under a guard that can stop between keys, then reads the value back.
// The mutex is held throughout, so other actions wait until the whole text is done.
Outcome<ActionState> LinuxBackend::type_text(const ElementTarget& target, const std::string& text,
                                             const ActionInterrupt& interrupt) {
    std::lock_guard lock(m_mutex);
    auto focused = focus_for_keys(target);
    if (!focused) return std::unexpected(std::move(focused.error()));
    // Decoded so that the progress count can index characters rather than bytes: an accented
    // letter may take two bytes but is one character here.
    const std::u32string characters = support::decode_utf8(text);
    input::KeyGuard guard{target.window_id, [&](KeyProgress progress) -> Outcome<void> {
                              // An interrupt counts only while characters remain. With 5 of 5
                              // typed it is ignored, so finished text is not reported as
                              // interrupted.
                              if (progress.typed < progress.total)
                                  if (auto reason = interrupt.raised_for(target.window_id))
                                      return std::unexpected(typing_interrupted(*reason, target.window_id, progress));
                              // The last character typed is at typed - 1: after two characters of
                              // "a", Tab, "b" that is the Tab, and focus gets time to move. Only
                              // then is it checked, since the old element could otherwise still
                              // pass as focused.
                              if (progress.typed > 0 && progress.typed <= characters.size() &&
                                  moves_focus(characters[progress.typed - 1]))
                                  await_focus_moved(target);
                              return require_focus_on_target(target, progress);
                          }};
    auto typed = m_input->type_text(text, guard);
    if (!typed) return std::unexpected(std::move(typed.error()));
    auto state = state_after();
    // Read from the original target, even if a final Tab or Return has moved the focus elsewhere.
    state.value_after = m_ax->read_value(target.handle);
    return state;
}

Outcome<std::vector<WindowInfo>> LinuxBackend::list_windows() {
    std::lock_guard lock(m_mutex);
    return m_desktop->list_windows();
}

Outcome<std::optional<WindowInfo>> LinuxBackend::window_at(double x, double y) {
    std::lock_guard lock(m_mutex);
    return m_desktop->window_at(x, y);
}

Outcome<Bounds> LinuxBackend::screen_bounds() {
    std::lock_guard lock(m_mutex);
    return m_desktop->screen_bounds();
}

bool LinuxBackend::screen_access_granted() {
    std::lock_guard lock(m_mutex);
    return m_desktop->screen_access_granted();
}

} // namespace norvalesk::gate::computer::x11
