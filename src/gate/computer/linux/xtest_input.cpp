/*
 * Sends pointer events and keystrokes to one granted window through XTest, checking the target
 * under a server grab so that the answer still holds when the events go out. Pointer calls become
 * an event list for post, which checks every motion, sends the list and waits for its effect. Key
 * calls become batches for run_batches, which tries all keys against other clients' grabs once,
 * then for each batch asks the guard, posts and waits for the focused client. Borrowed keycodes
 * stay mapped until that client has read its keys, and are cleared at the end.
 */
#include "gate/computer/linux/xtest_input.hpp"

#include "gate/computer/linux/pointer_target.hpp"
#include "gate/computer/linux/stacking_watch.hpp"
#include "gate/computer/linux/window_activation.hpp"
#include "gate/computer/linux/window_owners.hpp"
#include "gate/computer/linux/x11_connection.hpp"

#include <algorithm>
#include <optional>
#include <map>
#include <set>
#include <thread>

namespace norvalesk::gate::computer::input {

namespace {

constexpr std::string_view event_unavailable = "o XTest não criou o evento sintético (canal de eventos indisponível).";

// Filled in order with the window that appeared, x, y and the granted window.
constexpr std::string_view window_appeared =
    "A janela {} apareceu no pixel ({}, {}) enquanto o gerenciador de janelas segurava o clique na janela concedida {}: o X entrega o clique à janela que estiver ali quando o gerenciador o solta, e ele pode ter ido para ela. Confira a tela antes de continuar.";

std::unexpected<BridgeFailure> no_event() { return refuse(codes::desktop_error, std::string(event_unavailable)); }

int x_edge(Edge edge) { return edge == Edge::Press ? x11::x_true : x11::x_false; }

// As a focus value this names no real window: keyboard input follows the pointer, so it must be
// resolved before it is used as a window.
constexpr Window pointer_root = 1;

// Only reads what the window declares in WM_PROTOCOLS and sends nothing. A window without the
// property counts as not answering.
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
    // Under pointer-root focus the walk starts at the root and follows the child under the pointer
    // until there is none, which gives the deepest window there. The 64 steps bound the walk
    // should the tree change meanwhile.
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
        // An X error anywhere on the way discards the find, and the caller then falls back to its
        // fixed pause.
        if (answers_pings(display, focus, ping)) return trap.failed() ? std::nullopt : std::optional<Window>(focus);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count)) break;
        // Only the parent is wanted, but Xlib allocates the child list all the same.
        if (children) XFree(children);
        focus = parent;
    }
    return std::nullopt;
}

} // namespace

// The extension is looked up once; post, key_press and type_text consult the result before they
// send anything.
XTestInput::XTestInput(x11::Connection& connection) : m_connection(connection), m_grabs(connection) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    m_has_xtest = XTestQueryExtension(connection.display(), &event_base, &error_base, &major, &minor);
}

std::vector<std::uint8_t> XTestInput::spare_keycodes() {
    Display* display = m_connection.display();
    int min_keycode = 0, max_keycode = 0;
    XDisplayKeycodes(display, &min_keycode, &max_keycode);
    if (max_keycode < min_keycode) return {};

    // A keycode can act as a modifier without carrying a keysym. Lending it out would change the
    // modifier state with every character typed on it.
    std::set<int> modifiers;
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        // The map holds eight modifiers with max_keypermod entries each, zero where unused: with 4
        // per modifier, 32 entries are read.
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
        // The table starts at min_keycode, not at zero. With min_keycode 8 and 7 keysyms per
        // keycode, the row of keycode 10 starts at entry 14.
        const KeySym* row = keymap + static_cast<std::ptrdiff_t>(code - min_keycode) * per_keycode;
        if (std::all_of(row, row + per_keycode, [](KeySym sym) { return sym == 0; }) && !modifiers.contains(code))
            spare.push_back(static_cast<std::uint8_t>(code));
    }
    XFree(keymap);
    return spare;
}

Outcome<void> XTestInput::post(const std::vector<InputEvent>& events, std::int64_t window_id) {
    if (!m_has_xtest) return no_event();
    Display* display = m_connection.display();
    const bool pressing = std::any_of(events.begin(), events.end(),
                                      [](const InputEvent& event) { return std::holds_alternative<ButtonEvent>(event); });
    std::optional<x11::StackingWatch> watch;
    std::optional<PointerMotion> pressed_at;
    {
        // No other client maps, raises or moves a window between the check and the events: the
        // server delivers them before it serves anyone else again.
        x11::ServerGrab grab(display);
        // All motions are checked before the first event is sent, so a refused target leaves
        // nothing posted. pressed_at ends up as the last motion, the pixel that is looked at again
        // after the click.
        for (const auto& event : events) {
            const auto* motion = std::get_if<PointerMotion>(&event);
            if (!motion) continue;
            auto allowed = x11::require_pointer_target(m_connection, window_id, motion->x, motion->y);
            if (!allowed) return allowed;
            pressed_at = *motion;
        }
        // Started while the grab still holds and read after it has ended, so it spans the time in
        // which a window manager may hold the click back.
        if (pressing) watch.emplace(m_connection);
        for (const auto& event : events) {
            int status = 0;
            if (const auto* motion = std::get_if<PointerMotion>(&event))
                status = XTestFakeMotionEvent(display, -1, motion->x, motion->y, 0);
            else if (const auto* button = std::get_if<ButtonEvent>(&event))
                status = XTestFakeButtonEvent(display, button->button, x_edge(button->edge), 0);
            if (status == 0) return no_event();
        }
        // The server has taken every event, in order, before the caller reads what they did.
        XSync(display, x11::x_false);
    }
    // This has to wait until the grab is gone: a window manager holding the click cannot release
    // it while the server serves only this connection.
    await_pointer(events);
    // The events are already out by now. This refusal reports a doubtful delivery, so a caller
    // must not read it as a click that never happened.
    if (watch && pressed_at)
        if (auto appeared = watch->appeared_at(pressed_at->x, pressed_at->y, window_id))
            return refuse(codes::forbidden_target,
                          fill(window_appeared, {std::to_string(*appeared), std::to_string(pressed_at->x),
                                                 std::to_string(pressed_at->y), std::to_string(window_id)}));
    return {};
}

// Polls the server's pointer position and button state until they match what the events should
// leave behind. Running out of time is not reported, so a return does not prove arrival.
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
        // With the pointer on another X screen the coordinates say nothing about this root, so
        // waiting would be pointless.
        if (!same_screen || pointer_reached(outcome, x, y, state) || std::chrono::steady_clock::now() >= until) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Builds the reverse keymap, from keysym to the key press that gives it. An empty result is no
// error: type_text then finds no character and plans them all through spare keycodes.
std::map<std::uint32_t, HeldKey> XTestInput::keymap_keys() {
    Display* display = m_connection.display();
    std::map<std::uint32_t, HeldKey> keys;
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != 0) return keys;
    const unsigned num_lock = XkbKeysymToModifiers(display, XK_Num_Lock);
    // Num Lock is masked out before the test. If it is modifier 0x10, a state of 0x10 passes,
    // while 0x12 also has Caps Lock (0x02) set and returns the empty map. A second layout group
    // does the same.
    if ((state.mods & ~num_lock) != 0 || state.group != 0) return keys;
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    XkbDescPtr xkb = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!xkb) return keys;
    for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
        for (bool shifted : {false, true}) {
            // Without a left Shift key the shifted symbols could not be typed, so they are left
            // out.
            if (shifted && shift == 0) continue;
            unsigned used = 0;
            KeySym keysym = 0;
            // The current Num Lock state stays in, so a keypad key is listed under the symbol it
            // gives right now.
            const unsigned mods = state.mods | (shifted ? ShiftMask : 0u);
            if (!XkbTranslateKeyCode(xkb, static_cast<KeyCode>(code), mods, &used, &keysym) || keysym == 0) continue;
            // The lowest keycode wins, unshifted before shifted.
            auto [entry, fresh] = keys.try_emplace(static_cast<std::uint32_t>(keysym),
                                                   HeldKey{static_cast<std::uint8_t>(code), shifted});
            // If keycode 20 gave the symbol only with Shift and keycode 30 gives it without, the
            // entry moves to 30. A later unshifted key no longer replaces it.
            if (!fresh && entry->second.shift && !shifted) entry->second = HeldKey{static_cast<std::uint8_t>(code), false};
        }
    }
    XkbFreeKeyboard(xkb, 0, x11::x_true);
    return keys;
}

// A successful trial grab is released at once. Any other status, and any X error, counts as held,
// so doubt stops the keys instead of letting them through.
bool XTestInput::keyboard_held_elsewhere() {
    Display* display = m_connection.display();
    x11::ErrorTrap trap(display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // Grabbing on the focus window itself moves no focus, so its client sees no focus events.
    const Window on = focus == x11::no_xid || focus == pointer_root ? m_connection.root() : focus;
    // Both modes are asynchronous, so the trial never freezes keyboard or pointer events.
    const int status = XGrabKeyboard(display, on, x11::x_false, GrabModeAsync, GrabModeAsync, 0);
    if (status == GrabSuccess) XUngrabKeyboard(display, 0);
    return status != GrabSuccess || trap.failed();
}

// Lists the presses in the order post_batch sends them, each with the modifiers down at that
// moment, because a passive grab matches a keycode together with its modifiers. The two methods
// must be changed together, or the check covers other keys than those sent.
std::vector<PressedKey> XTestInput::pressed_keys(const TypingBatch& batch, const std::vector<std::uint8_t>& slots,
                                                 Command command) {
    Display* display = m_connection.display();
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    const unsigned base = state.mods & 0xffu;
    // With Num Lock as 0x10 and Ctrl (0x04) wanted, Ctrl itself is pressed in state 0x10 and the
    // keys after it in 0x14. A shifted key gets 0x15, as Shift adds 0x01.
    const unsigned held = base | (command == Command::With ? ControlMask : 0u);
    std::vector<PressedKey> keys;
    auto add = [&](std::uint32_t keysym, std::uint8_t code, unsigned modifiers) {
        // Keycode 0 means that the keymap has no such key, so there is no press to check.
        if (code != 0) keys.push_back(PressedKey{code, modifiers, keysym});
    };
    if (command == Command::With)
        add(keysyms::control_left, XKeysymToKeycode(display, keysyms::control_left), base);
    for (const auto& typed : batch.keys) {
        const bool shifted = typed.held && typed.held->shift;
        if (shifted) add(XK_Shift_L, XKeysymToKeycode(display, XK_Shift_L), held);
        // The keysym is kept beside the keycode because a borrowed slot is not mapped to it yet at
        // this point, and a refusal needs it to name the key.
        add(typed.keysym, typed.held ? typed.held->keycode : slots[typed.slot], held | (shifted ? ShiftMask : 0u));
    }
    return keys;
}

Outcome<void> XTestInput::require_keys_free(const std::vector<PressedKey>& keys, GrabKinds kinds, Command command,
                                            std::int64_t window_id, KeyProgress progress,
                                            std::optional<std::uint32_t> chord) {
    auto held = m_grabs.held(keys, kinds);
    if (!held) return {};
    const char* name = XKeysymToString(held->keysym);
    const std::string key_name = name ? name : "?";
    // Only key_press passes a chord. For Ctrl with "a", a grab on "a" is reported as "Ctrl+a",
    // while a grab on the Ctrl key alone is reported as that key.
    if (chord && held->keysym == *chord)
        return std::unexpected(chord_held(std::string(command == Command::With ? "Ctrl+" : "") + key_name, window_id));
    return std::unexpected(key_held(key_name, window_id, progress));
}

Outcome<void> XTestInput::require_keyboard(std::int64_t window_id, KeyProgress progress) {
    if (!x11::focus_inside(m_connection, window_id)) return std::unexpected(focus_left_window(window_id, progress));
    // Inside the granted window all the same, but in a window another client put there.
    if (auto focus = x11::focus_window(m_connection);
        focus && x11::client_base(m_connection, *focus) != x11::client_base(m_connection, static_cast<unsigned long>(window_id)))
        return std::unexpected(focus_other_client(static_cast<std::int64_t>(*focus), window_id, progress));
    // The focus stays on the embedder's own window while it forwards the keys to a plug.
    auto plug = x11::foreign_plug(m_connection, static_cast<unsigned long>(window_id));
    // The result has two layers: an empty outer one means the plugs could not be determined, which
    // refuses as well, and a filled inner one names the plug that was found.
    if (!plug) return std::unexpected(plugs_unknown(window_id, progress));
    if (*plug) return std::unexpected(plug_inside(static_cast<std::int64_t>(**plug), window_id, progress));
    // The trial grab comes last, so it is made only once all the checks before it have passed.
    if (keyboard_held_elsewhere()) return std::unexpected(keyboard_taken(window_id, progress));
    return {};
}

namespace {

// Writes keysyms (0: none) to keycodes, one run of consecutive keycodes per request: each
// request wakes every client, which then reads the whole keymap again.
void write_core_keymap(Display* display, const std::map<std::uint8_t, std::uint32_t>& rows) {
    x11::ErrorTrap trap(display);
    // The map is sorted, so neighbours show where a run ends. Keycodes 200, 201 and 203 take two
    // requests, one for 200 and 201 and one for 203.
    for (auto run = rows.begin(); run != rows.end();) {
        auto end = std::next(run);
        while (end != rows.end() && end->first == std::prev(end)->first + 1) ++end;
        std::vector<KeySym> keysyms;
        // Both levels, so a held Shift or Caps Lock cannot change the character.
        for (auto it = run; it != end; ++it) keysyms.insert(keysyms.end(), 2, static_cast<KeySym>(it->second));
        XChangeKeyboardMapping(display, run->first, 2, keysyms.data(), static_cast<int>(std::distance(run, end)));
        run = end;
    }
    XSync(display, x11::x_false);
}

// The same in one XKB request, however scattered the keycodes: the keys between them are sent
// back as the server holds them. Every remapped key has one level, so no modifier changes it.
void write_keymap(Display* display, const std::map<std::uint8_t, std::uint32_t>& rows) {
    // The range computed below reads the first and last row, which an empty map does not have.
    if (rows.empty()) return;
    XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    // Carries the first failure past all later steps to the fallback. Until XkbChangeMap runs, the
    // edits touch only the local copy, so giving up halfway leaves the server's keymap as it was.
    bool built = xkb != nullptr;
    XkbMapChangesRec changes{};
    for (auto it = rows.begin(); built && it != rows.end(); ++it) {
        const auto [code, keysym] = *it;
        if (keysym == 0) {
            // Zero groups leave the key without any symbol, the state in which spare_keycodes can
            // pick it again.
            built = XkbChangeTypesOfKey(xkb, code, 0, XkbGroup1Mask, nullptr, &changes) == 0;
            continue;
        }
        int types[XkbNumKbdGroups] = {XkbOneLevelIndex};
        built = XkbChangeTypesOfKey(xkb, code, 1, XkbGroup1Mask, types, &changes) == 0;
        KeySym* syms = built ? XkbResizeKeySyms(xkb, code, 1) : nullptr;
        if (syms) syms[0] = keysym;
        built = syms != nullptr;
    }
    if (built) {
        changes.changed |= XkbKeySymsMask;
        // One range has to cover the lowest to the highest row: for keycodes 240 and 250 it starts
        // at 240 and counts 11 keys.
        changes.first_key_sym = rows.begin()->first;
        changes.num_key_syms = static_cast<unsigned char>(rows.rbegin()->first - rows.begin()->first + 1);
        x11::ErrorTrap trap(display);
        // The return value covers the sending; the trap adds an error raised by the server.
        built = XkbChangeMap(display, xkb, &changes) && !trap.failed();
    }
    if (xkb) XkbFreeKeyboard(xkb, 0, x11::x_true);
    // Writes the same rows again in full, so it does not matter how far the XKB attempt came.
    if (!built) write_core_keymap(display, rows);
    XSync(display, x11::x_false);
}

} // namespace

void XTestInput::map_slots(const std::vector<SlotMapping>& remaps, const std::vector<std::uint8_t>& slots) {
    std::map<std::uint8_t, std::uint32_t> rows;
    // A remap names its slot by index into slots, not by keycode, so it must come from a plan made
    // for this same list.
    for (const auto& remap : remaps) rows[slots[remap.slot]] = remap.keysym;
    if (!rows.empty()) write_keymap(m_connection.display(), std::move(rows));
}

// Takes keycodes, where map_slots takes slot indexes. The zero keysym is what both keymap writers
// understand as clearing.
void XTestInput::clear_slots(const std::vector<std::uint8_t>& used) {
    std::map<std::uint8_t, std::uint32_t> rows;
    for (auto code : used) rows[code] = 0;
    write_keymap(m_connection.display(), std::move(rows));
}

// Everything from the focus check to the last key release happens under one server grab. Splitting
// it would let another client move the focus or take the keyboard in between.
Outcome<void> XTestInput::post_batch(const TypingBatch& batch, const std::vector<std::uint8_t>& slots, Command command,
                                     std::int64_t window_id, KeyProgress progress, std::optional<std::uint32_t> chord) {
    Display* display = m_connection.display();
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode control = command == Command::With ? XKeysymToKeycode(display, keysyms::control_left) : 0;
    // Without a Ctrl key the chord would arrive as the bare key, so it is refused before anything
    // is sent.
    if (command == Command::With && control == 0) return no_event();

    x11::ServerGrab grab(display);
    auto allowed = require_keyboard(window_id, progress);
    if (!allowed) return allowed;
    // Again for this batch's keys, against a grab taken since the check before the first batch:
    // core grabs, all in one round trip. XInput 2 trials cost a round trip per key, window and
    // device, so they are made once per action, before its first key.
    auto free = require_keys_free(pressed_keys(batch, slots, command), GrabKinds::CoreOnly, command, window_id,
                                  progress, chord);
    if (!free) return free;
    // Mapped only after both checks, so a refused batch leaves the keymap untouched, and before
    // the keys, which would otherwise carry no symbol or an earlier one.
    map_slots(batch.remaps, slots);

    bool posted = true;
    // After the first failed event the remaining calls through this helper send nothing, and the
    // failure is reported at the end.
    auto key = [&](KeyCode code, int edge) { posted = posted && XTestFakeKeyEvent(display, code, edge, 0) != 0; };
    if (control) key(control, x11::x_true);
    for (const auto& typed : batch.keys) {
        const KeyCode code = typed.held ? typed.held->keycode : slots[typed.slot];
        const bool shifted = typed.held && typed.held->shift;
        if (shifted) key(shift, x11::x_true);
        key(code, x11::x_true);
        key(code, x11::x_false);
        if (shifted) key(shift, x11::x_false);
    }
    // Sent directly and not through the helper, which would skip it after a failure and leave Ctrl
    // held down for the whole desktop.
    if (control) XTestFakeKeyEvent(display, control, x11::x_false, 0);
    XSync(display, x11::x_false);
    if (!posted) return no_event();
    return {};
}

// Runs the batches strictly one after another: guard, post, wait. A total of 0 marks a single key
// press, which counts no progress and gets no guard call afterwards.
Outcome<void> XTestInput::run_batches(const std::vector<TypingBatch>& batches, const std::vector<std::uint8_t>& slots,
                                      Command command, const KeyGuard& guard, std::size_t total,
                                      std::optional<std::uint32_t> chord) {
    // Gathers the borrowed keycodes of all batches, so they are cleared together in one keymap
    // change and not after each batch.
    std::set<std::uint8_t> remapped;
    auto give_back = [&] {
        if (remapped.empty()) return;
        // Keys of earlier batches may still be unread, and clearing their keycodes first would
        // turn them into nothing.
        await_focused_client();
        clear_slots({remapped.begin(), remapped.end()});
    };
    KeyProgress progress{0, total};
    {
        // Every key of the action, before the first of them goes out.
        std::vector<PressedKey> keys;
        for (const auto& batch : batches) {
            auto batch_keys = pressed_keys(batch, slots, command);
            keys.insert(keys.end(), batch_keys.begin(), batch_keys.end());
        }
        // This grab ends with the block, because the guard's callback has to run while other
        // clients are being served. No keycode is borrowed yet, so a refusal needs no cleanup.
        x11::ServerGrab grab(m_connection.display());
        auto free = require_keys_free(keys, GrabKinds::CoreAndXInput2, command, guard.window_id, progress, chord);
        if (!free) return free;
    }
    for (const auto& batch : batches) {
        if (guard.between_batches) {
            auto allowed = guard.between_batches(progress);
            if (!allowed) {
                give_back();
                return allowed;
            }
        }
        // Recorded before posting, so that a batch failing after its remap is cleaned up too.
        // Clearing a spare keycode that was never mapped changes nothing.
        for (const auto& remap : batch.remaps) remapped.insert(slots[remap.slot]);
        auto posted = post_batch(batch, slots, command, guard.window_id, progress, chord);
        if (!posted) {
            give_back();
            return posted;
        }
        // For 20 characters split into 16 and 4, the guard sees 0, then 16, and 20 in the check
        // after the last batch.
        if (total > 0) progress.typed += batch.keys.size();
        // The next check must see what these keys did, and a reused slot must not change under
        // keys the client has not read yet.
        await_focused_client();
    }
    // Only the very last key counts: text ending in Tab skips the final check, while text with a
    // Tab earlier and a letter at the end still gets it.
    const bool moved_by_text = !batches.empty() && !batches.back().keys.empty() &&
                               (batches.back().keys.back().keysym == keysyms::return_key ||
                                batches.back().keys.back().keysym == keysyms::tab);
    if (guard.between_batches && total > 0 && !moved_by_text) {
        auto after = guard.between_batches(progress);
        if (!after) {
            give_back();
            return after;
        }
    }
    // No wait is needed here, since the loop has already waited for the client after the last
    // batch.
    if (!remapped.empty()) clear_slots({remapped.begin(), remapped.end()});
    return {};
}

// Sends a ping that queues up behind the typed keys and waits for its echo, which shows that the
// client has worked through them. With no such client, or no echo in time, a fixed pause takes its
// place.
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
    // A fresh number for each ping keeps a late answer to an earlier one from passing as the
    // answer to this one.
    const long stamp = ++m_ping_stamp;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *client;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    // The ping protocol has the client send these values back unchanged. The second is normally a
    // timestamp; here it carries the counter, which the loop below compares.
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(*client);
    bool answered = false;
    {
        x11::ErrorTrap trap(display);
        XSendEvent(display, *client, x11::x_false, NoEventMask, &event);
        XSync(display, x11::x_false);
        const auto until = std::chrono::steady_clock::now() + ping_limit;
        // Also stops on an X error, for instance when the client's window is gone and no answer
        // can come.
        while (!answered && !trap.failed() && std::chrono::steady_clock::now() < until) {
            while (!answered && XPending(display)) {
                XEvent received;
                // Events that are not the awaited answer are taken off the queue and dropped.
                XNextEvent(display, &received);
                answered = received.type == ClientMessage && received.xclient.message_type == protocols &&
                           static_cast<Atom>(received.xclient.data.l[0]) == ping && received.xclient.data.l[1] == stamp;
            }
            if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Each selection replaces this connection's whole event mask on the root, so no other root
    // selection made through it survives this call.
    XSelectInput(display, m_connection.root(), NoEventMask);
    XSync(display, x11::x_true); // drops what the selection brought in
    // This pause comes on top of the full ping limit: a silent client costs about 2150 ms per
    // wait.
    if (!answered) std::this_thread::sleep_for(keymap_settle);
}

// The three pointer calls differ only in the events they build; target check, sending and waiting
// are shared in post.
Outcome<void> XTestInput::move_pointer(double x, double y, std::int64_t window_id) {
    return post(motion_events(x, y), window_id);
}

Outcome<void> XTestInput::pointer_click(Clicks clicks, double x, double y, std::int64_t window_id) {
    return post(click_events(clicks, x, y), window_id);
}

Outcome<void> XTestInput::scroll(std::int32_t vertical, std::int32_t horizontal, double x, double y,
                                 std::int64_t window_id) {
    return post(scroll_events(vertical, horizontal, x, y), window_id);
}

Outcome<void> XTestInput::key_press(std::uint16_t key_code, Command command, const KeyGuard& guard) {
    if (!m_has_xtest) return no_event();
    auto keysym = keysym_for_key_code(key_code);
    if (!keysym) return no_event();
    // A layout without the key (a Cyrillic-only keymap has no "a") borrows a spare keycode.
    const KeyCode code = XKeysymToKeycode(m_connection.display(), *keysym);
    std::vector<std::uint8_t> slots;
    TypingBatch batch;
    if (code != 0) {
        // With a key of its own the slot index is not used, and slots stays empty.
        batch.keys.push_back(TypedKey{*keysym, HeldKey{code, false}, 0});
    } else {
        slots = spare_keycodes();
        if (slots.empty()) return no_event();
        // Index 0 is the highest spare keycode, as spare_keycodes lists them from the top.
        batch.remaps.push_back(SlotMapping{0, *keysym});
        batch.keys.push_back(TypedKey{*keysym, std::nullopt, 0});
    }
    return run_batches({batch}, slots, command, guard, 0, *keysym);
}

Outcome<void> XTestInput::type_text(std::string_view text, const KeyGuard& guard) {
    auto keysyms = keysyms_for_text(text);
    // Text that yields no keysyms succeeds without sending anything, even where XTest is missing.
    if (keysyms.empty()) return {};
    if (!m_has_xtest) return no_event();
    const auto keys = keymap_keys();
    auto slots = spare_keycodes();
    // The planner learns only how many slots exist and answers with indexes. The same slots list
    // must therefore reach run_batches unchanged, or characters would land on other keycodes.
    auto batches = plan_typing(
        keysyms,
        [&](std::uint32_t keysym) -> std::optional<HeldKey> {
            auto found = keys.find(keysym);
            if (found == keys.end()) return std::nullopt;
            return found->second;
        },
        slots.size(), keys_per_batch);
    if (!batches) return no_event();
    return run_batches(*batches, slots, Command::Without, guard, keysyms.size(), std::nullopt);
}

} // namespace norvalesk::gate::computer::input
