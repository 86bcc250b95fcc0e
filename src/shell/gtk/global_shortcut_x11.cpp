/*
 * Turns accelerator text into a modifier mask and a key symbol, and holds passive X key grabs for
 * such combinations on the root window. The parsed combination goes to grab, which asks the server
 * for one grab per lock-key state; key events then go through match, which compares them with
 * m_grabs and leaves out repeats. Grab requests run inside checked, which swaps the process-wide X
 * error handler and collects the code in g_grab_error, so two of them must not overlap.
 */
#include "shell/gtk/global_shortcut_x11.hpp"

#include "support/text.hpp"

#include <algorithm>
#include <cctype>

namespace norvalesk::shell::x11 {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Empty parts are kept and the result has at least one element, so parse_accelerator may call
// back() unchecked. "Ctrl++" gives "Ctrl", "" and "", and is refused at the empty modifier.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Expects a lower-case name. No value means the name is not a modifier, which parse_accelerator
// also uses to spot a missing key.
std::optional<unsigned int> modifier_of(const std::string& name) {
    if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" || name == "control") return ControlMask;
    if (name == "shift") return ShiftMask;
    if (name == "alt" || name == "option") return Mod1Mask;
    if (name == "super" || name == "cmd" || name == "command" || name == "meta") return Mod4Mask;
    return std::nullopt;
}

KeySym key_of(std::string_view name) {
    const auto lowered = lower(name);
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return XStringToKeysym(lowered.c_str()); // the unshifted symbol, as the server maps keys
    if (lowered == "space") return XK_space;
    if (lowered == "enter" || lowered == "return") return XK_Return;
    if (lowered == "tab") return XK_Tab;
    if (lowered == "escape" || lowered == "esc") return XK_Escape;
    // At most two digits get through, so stoi cannot overflow. "f5" gives XK_F1 + 4, which is
    // XK_F5; numbers outside 1 to 24 go on to the lookup by name.
    if (lowered.size() >= 2 && lowered.size() <= 3 && lowered[0] == 'f' && std::all_of(lowered.begin() + 1, lowered.end(), ::isdigit)) {
        const int number = std::stoi(lowered.substr(1));
        if (number >= 1 && number <= 24) return XK_F1 + (number - 1);
    }
    // Keysym names are case-sensitive, so the original spelling is looked up: "Page_Up" is found,
    // "page_up" is not.
    return XStringToKeysym(std::string(name).c_str());
}

// The first X error seen while a grab is checked; handlers cannot carry state of their own.
int g_grab_error = 0;

int note_error(Display*, XErrorEvent* error) {
    if (g_grab_error == 0) g_grab_error = error->error_code;
    return 0;
}

// Runs requests and waits for the server's verdict on them (XSync), so that an error caused by
// them is seen here rather than reported later and elsewhere.
template<typename Requests>
int checked(Display* display, Requests requests) {
    // Brings in errors of earlier requests while the previous handler is still in place, so they
    // are not blamed on this batch.
    XSync(display, x_false);
    g_grab_error = 0;
    auto* previous = XSetErrorHandler(note_error);
    requests();
    // Must come before the handler is restored: requests are asynchronous and their errors arrive
    // during this wait.
    XSync(display, x_false);
    XSetErrorHandler(previous);
    return g_grab_error;
}

} // namespace

// "CmdOrCtrl+Shift+Y" gives ControlMask | ShiftMask (4 | 1 = 5) and the symbol for y. A modifier
// named twice changes nothing, and a lone key such as "F5" is accepted with mask 0.
Result<KeyCombination> parse_accelerator(std::string_view accelerator) {
    KeyCombination combination;
    const auto parts = split(accelerator, '+');
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto modifier = modifier_of(lower(parts[i]));
        if (!modifier) return failure(concat("modificador desconhecido no atalho ", accelerator, ": ", parts[i]));
        combination.modifiers |= *modifier;
    }
    const auto& key = parts.back();
    // Catches "Ctrl+", whose last part is empty, and "Ctrl+Shift", whose last part is a modifier.
    if (key.empty() || modifier_of(lower(key))) return failure(concat("atalho sem tecla: ", accelerator));
    combination.key = key_of(key);
    if (combination.key == NoSymbol) return failure(concat("tecla desconhecida no atalho ", accelerator, ": ", key));
    return combination;
}

RootKeyGrabs::RootKeyGrabs(Display* display) : m_display(display), m_root(DefaultRootWindow(display)) {
    // Held keys then repeat as presses alone, so a release is a real release.
    int supported = x_false;
    XkbSetDetectableAutoRepeat(m_display, x_true, &supported);
    // Num Lock sits on whichever modifier the keyboard map puts it.
    const KeyCode num_lock = XKeysymToKeycode(m_display, XK_Num_Lock);
    if (XModifierKeymap* map = XGetModifierMapping(m_display)) {
        // The map holds max_keypermod codes for each of eight modifiers, with 0 in unused slots,
        // which a missing Num Lock key (code 0) would match. A hit in row 4 gives 1 << 4 = 16,
        // which is Mod2Mask.
        for (int modifier = 0; modifier < 8 && num_lock != 0; ++modifier)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) m_num_lock = 1U << modifier;
        XFreeModifiermap(map);
    }
}

RootKeyGrabs::~RootKeyGrabs() {
    while (!m_grabs.empty()) (void)ungrab(m_grabs.back().combination);
}

// The server compares a grab's modifiers exactly, so each lock state needs its own mask. With
// Ctrl+Shift (5), Caps Lock (2) and Num Lock on Mod2 (16) the masks are 5, 7, 21 and 23.
std::vector<unsigned int> RootKeyGrabs::variants(unsigned int modifiers) const {
    std::vector<unsigned int> out{modifiers, modifiers | LockMask};
    if (m_num_lock != 0 && (modifiers & m_num_lock) == 0) {
        out.push_back(modifiers | m_num_lock);
        out.push_back(modifiers | m_num_lock | LockMask);
    }
    return out;
}

Status RootKeyGrabs::grab(const KeyCombination& combination) {
    // X lets a client repeat its own grab without an error, so a duplicate has to be caught here.
    if (std::ranges::any_of(m_grabs, [&](const Grab& g) { return g.combination == combination; }))
        return failure("a combinação já está registrada neste programa");
    const KeyCode code = XKeysymToKeycode(m_display, combination.key);
    // Key code 0 means AnyKey to XGrabKey, which would ask for the whole keyboard.
    if (code == 0) return failure("a tecla do atalho não existe no teclado atual");
    const auto masks = variants(combination.modifiers);
    const int error = checked(m_display, [&] {
        for (const auto mask : masks) XGrabKey(m_display, code, mask, m_root, x_false, GrabModeAsync, GrabModeAsync);
    });
    if (error != 0) {
        // Some variants may have been granted before the refusal: none may stay.
        (void)checked(m_display, [&] {
            for (const auto mask : masks) XUngrabKey(m_display, code, mask, m_root);
        });
        if (error == BadAccess) return failure("a combinação já é capturada por outro programa (BadAccess do X)");
        char text[256] = {};
        XGetErrorText(m_display, error, text, sizeof text);
        return failure(concat("o X recusou a captura da combinação: ", text));
    }
    m_grabs.push_back({combination, code, false});
    return {};
}

Status RootKeyGrabs::ungrab(const KeyCombination& combination) {
    const auto it = std::ranges::find_if(m_grabs, [&](const Grab& g) { return g.combination == combination; });
    if (it == m_grabs.end()) return failure("a combinação não está registrada");
    const KeyCode code = it->code;
    m_grabs.erase(it);
    const int error = checked(m_display, [&] {
        for (const auto mask : variants(combination.modifiers)) XUngrabKey(m_display, code, mask, m_root);
    });
    if (error != 0) {
        char text[256] = {};
        XGetErrorText(m_display, error, text, sizeof text);
        return failure(concat("o X recusou liberar a combinação: ", text));
    }
    return {};
}

std::optional<KeyMatch> RootKeyGrabs::match(const XEvent& event) {
    if (event.type != key_press && event.type != key_release) return std::nullopt;
    const auto& key = event.xkey;
    // The lock bits are masked out, because an event from any of the grabbed variants must match
    // the one stored combination.
    const unsigned int relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
    for (auto& grab : m_grabs) {
        if (key.keycode != grab.code || (key.state & relevant) != grab.combination.modifiers) continue;
        if (event.type == key_press) {
            // With detectable auto-repeat a held key sends more presses without releases; these
            // are dropped until a release clears the flag.
            if (grab.down) return std::nullopt;
            grab.down = true;
            return KeyMatch{grab.combination, KeyEdge::Press};
        }
        grab.down = false;
        return KeyMatch{grab.combination, KeyEdge::Release};
    }
    // A release after a modifier was let go first still ends the press.
    if (event.type == key_release)
        for (auto& grab : m_grabs)
            if (grab.down && key.keycode == grab.code) {
                grab.down = false;
                return KeyMatch{grab.combination, KeyEdge::Release};
            }
    return std::nullopt;
}

} // namespace norvalesk::shell::x11
