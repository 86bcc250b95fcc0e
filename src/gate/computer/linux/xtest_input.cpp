#include "gate/computer/linux/xtest_input.hpp"

#include "gate/computer/linux/x11_connection.hpp"

#include <algorithm>
#include <optional>
#include <map>
#include <set>
#include <thread>

namespace norvalesk::gate::computer::input {

namespace {

constexpr std::string_view event_unavailable = "o XTest não criou o evento sintético (canal de eventos indisponível).";

std::unexpected<BridgeFailure> no_event() { return refuse(codes::desktop_error, std::string(event_unavailable)); }

int x_edge(Edge edge) { return edge == Edge::Press ? x11::x_true : x11::x_false; }

constexpr Window pointer_root = 1;

bool answers_pings(Display* display, Window window, Atom ping) {
    Atom* protocols = nullptr;
    int count = 0;
    bool found = false;
    if (XGetWMProtocols(display, window, &protocols, &count) && protocols) {
        found = std::find(protocols, protocols + count, ping) != protocols + count;
        XFree(protocols);
    }
    return found;
}

// The client top-level that holds keyboard focus: the focus window or its first ancestor that
// takes part in the ping protocol.
std::optional<Window> focused_client(x11::Connection& connection, Atom ping) {
    Display* display = connection.display();
    x11::ErrorTrap trap(display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == pointer_root) {
        Window root = 0, child = 0;
        int root_x = 0, root_y = 0, x = 0, y = 0;
        unsigned int mask = 0;
        focus = connection.root();
        for (int depth = 0; depth < 64; ++depth) {
            if (!XQueryPointer(display, focus, &root, &child, &root_x, &root_y, &x, &y, &mask) || child == 0) break;
            focus = child;
        }
    }
    for (int depth = 0; depth < 64 && focus != 0 && focus != connection.root(); ++depth) {
        if (answers_pings(display, focus, ping)) return trap.failed() ? std::nullopt : std::optional<Window>(focus);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        focus = parent;
    }
    return std::nullopt;
}

} // namespace

XTestInput::XTestInput(x11::Connection& connection) : m_connection(connection) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    m_has_xtest = XTestQueryExtension(connection.display(), &event_base, &error_base, &major, &minor);
}

std::vector<std::uint8_t> XTestInput::spare_keycodes() {
    Display* display = m_connection.display();
    int min_keycode = 0, max_keycode = 0;
    XDisplayKeycodes(display, &min_keycode, &max_keycode);
    if (max_keycode < min_keycode) return {};

    std::set<int> modifiers;
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        for (int i = 0; i < 8 * map->max_keypermod; ++i)
            if (map->modifiermap[i]) modifiers.insert(map->modifiermap[i]);
        XFreeModifiermap(map);
    }

    int per_keycode = 0;
    const int count = max_keycode - min_keycode + 1;
    KeySym* keymap = XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode), count, &per_keycode);
    std::vector<std::uint8_t> spare;
    if (!keymap) return spare;
    // From the top: the highest keycodes are the least likely to be wired to a real key.
    for (int code = max_keycode; code >= min_keycode; --code) {
        const KeySym* row = keymap + static_cast<std::ptrdiff_t>(code - min_keycode) * per_keycode;
        if (std::all_of(row, row + per_keycode, [](KeySym sym) { return sym == 0; }) && !modifiers.contains(code))
            spare.push_back(static_cast<std::uint8_t>(code));
    }
    XFree(keymap);
    return spare;
}

Outcome<void> XTestInput::post(const std::vector<InputEvent>& events) {
    if (!m_has_xtest) return no_event();
    Display* display = m_connection.display();
    // Every key is looked up before the first event goes out, so a missing one leaves no key held.
    std::vector<KeyCode> keycodes;
    for (const auto& event : events) {
        if (const auto* key = std::get_if<KeyEvent>(&event)) {
            keycodes.push_back(XKeysymToKeycode(display, key->keysym));
            if (keycodes.back() == 0) return no_event();
        }
    }
    std::size_t next_key = 0;
    for (const auto& event : events) {
        int status = 0;
        if (const auto* motion = std::get_if<PointerMotion>(&event))
            status = XTestFakeMotionEvent(display, -1, motion->x, motion->y, 0);
        else if (const auto* button = std::get_if<ButtonEvent>(&event))
            status = XTestFakeButtonEvent(display, button->button, x_edge(button->edge), 0);
        else
            status = XTestFakeKeyEvent(display, keycodes[next_key++], x_edge(std::get<KeyEvent>(event).edge), 0);
        if (status == 0) return no_event();
    }
    // The server has taken every event, in order, before the caller reads what they did.
    XSync(display, x11::x_false);
    await_pointer(events);
    return {};
}

void XTestInput::await_pointer(const std::vector<InputEvent>& events) {
    const bool pointer = std::any_of(events.begin(), events.end(),
                                     [](const InputEvent& event) { return !std::holds_alternative<KeyEvent>(event); });
    if (!pointer) return;
    Display* display = m_connection.display();
    const Window root = m_connection.root();
    Window unused_window = 0;
    int unused = 0;
    unsigned width = 0, height = 0, unused_size = 0;
    XGetGeometry(display, root, &unused_window, &unused, &unused, &width, &height, &unused_size, &unused_size);
    const auto outcome = pointer_outcome(events, static_cast<int>(width), static_cast<int>(height));
    // Past the limit the events are left to arrive when they do: posting them again would click twice.
    const auto until = std::chrono::steady_clock::now() + pointer_settle_limit;
    for (;;) {
        Window child = 0;
        int x = 0, y = 0;
        unsigned state = 0;
        const bool same_screen = XQueryPointer(display, root, &unused_window, &child, &x, &y, &unused, &unused, &state);
        if (!same_screen || pointer_reached(outcome, x, y, state) || std::chrono::steady_clock::now() >= until) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Outcome<void> XTestInput::post_remapped(const std::vector<std::uint32_t>& run,
                                        const std::vector<std::uint8_t>& slots, Command command) {
    Display* display = m_connection.display();
    std::map<std::uint32_t, KeyCode> assigned;
    for (auto keysym : run)
        if (!assigned.contains(keysym) && assigned.size() < slots.size())
            assigned.emplace(keysym, slots[assigned.size()]);
    if (assigned.size() < std::set<std::uint32_t>(run.begin(), run.end()).size()) return no_event();

    auto restore = [&] {
        x11::ErrorTrap trap(display);
        for (const auto& [keysym, code] : assigned) {
            KeySym empty = 0;
            XChangeKeyboardMapping(display, code, 1, &empty, 1);
        }
        XSync(display, x11::x_false);
    };

    {
        x11::ErrorTrap trap(display);
        for (const auto& [keysym, code] : assigned) {
            // Both levels, so a held Shift or Caps Lock cannot change the character.
            KeySym row[2] = {keysym, keysym};
            XChangeKeyboardMapping(display, code, 2, row, 1);
        }
        XSync(display, x11::x_false);
        if (trap.failed()) {
            restore();
            return no_event();
        }
    }

    bool posted = true;
    KeyCode control = command == Command::With ? XKeysymToKeycode(display, keysyms::control_left) : 0;
    if (command == Command::With && control == 0) posted = false;
    if (posted && control) posted = XTestFakeKeyEvent(display, control, x11::x_true, 0) != 0;
    for (std::size_t i = 0; posted && i < run.size(); ++i) {
        KeyCode code = assigned.at(run[i]);
        posted = XTestFakeKeyEvent(display, code, x11::x_true, 0) && XTestFakeKeyEvent(display, code, x11::x_false, 0);
    }
    if (control) XTestFakeKeyEvent(display, control, x11::x_false, 0);
    XSync(display, x11::x_false);
    await_focused_client();
    restore();
    if (!posted) return no_event();
    return {};
}

void XTestInput::await_focused_client() {
    Display* display = m_connection.display();
    const Atom protocols = m_connection.atom("WM_PROTOCOLS");
    const Atom ping = m_connection.atom("_NET_WM_PING");
    auto client = focused_client(m_connection, ping);
    if (!client) {
        std::this_thread::sleep_for(keymap_settle);
        return;
    }

    // The answer goes to the root window, to whoever listens for its substructure.
    XSelectInput(display, m_connection.root(), SubstructureNotifyMask);
    const long stamp = ++m_ping_stamp;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *client;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(*client);
    bool answered = false;
    {
        x11::ErrorTrap trap(display);
        XSendEvent(display, *client, x11::x_false, NoEventMask, &event);
        XSync(display, x11::x_false);
        const auto until = std::chrono::steady_clock::now() + ping_limit;
        while (!answered && !trap.failed() && std::chrono::steady_clock::now() < until) {
            while (!answered && XPending(display)) {
                XEvent received;
                XNextEvent(display, &received);
                answered = received.type == ClientMessage && received.xclient.message_type == protocols &&
                           static_cast<Atom>(received.xclient.data.l[0]) == ping && received.xclient.data.l[1] == stamp;
            }
            if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    XSelectInput(display, m_connection.root(), NoEventMask);
    XSync(display, x11::x_true); // drops what the selection brought in
    if (!answered) std::this_thread::sleep_for(keymap_settle);
}

Outcome<void> XTestInput::move_pointer(double x, double y) { return post(motion_events(x, y)); }

Outcome<void> XTestInput::pointer_click(Clicks clicks, double x, double y) { return post(click_events(clicks, x, y)); }

Outcome<void> XTestInput::scroll(std::int32_t vertical, std::int32_t horizontal, double x, double y) {
    return post(scroll_events(vertical, horizontal, x, y));
}

Outcome<void> XTestInput::key_press(std::uint16_t key_code, Command command) {
    if (!m_has_xtest) return no_event();
    auto keysym = keysym_for_key_code(key_code);
    if (!keysym) return no_event();
    // A layout without the key (a Cyrillic-only keymap has no "a") borrows a spare keycode.
    if (XKeysymToKeycode(m_connection.display(), *keysym) == 0)
        return post_remapped({*keysym}, spare_keycodes(), command);
    return post(key_press_events(*keysym, command));
}

Outcome<void> XTestInput::type_text(std::string_view text) {
    auto keysyms = keysyms_for_text(text);
    if (keysyms.empty()) return {};
    if (!m_has_xtest) return no_event();
    auto slots = spare_keycodes();
    auto batches = typing_batches(keysyms, slots.size());
    if (batches.empty()) return no_event();
    for (const auto& batch : batches) {
        auto posted = post_remapped(batch, slots, Command::Without);
        if (!posted) return posted;
    }
    return {};
}

} // namespace norvalesk::gate::computer::input
