#include "gate/computer/linux/key_grabs.hpp"

#include "gate/computer/linux/window_activation.hpp"
#include "gate/computer/linux/x11_connection.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace norvalesk::gate::computer::input {

KeyGrabs::KeyGrabs(x11::Connection& connection) : m_connection(connection) {
    Display* display = connection.display();
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return;
    int major = 2, minor = 0;
    // A client must say which XInput 2 it speaks before it makes any XInput 2 request.
    m_has_xi2 = XIQueryVersion(display, &major, &minor) == 0 && major >= 2;
}

std::vector<unsigned long> KeyGrabs::focus_path() {
    Display* display = m_connection.display();
    std::vector<unsigned long> path;
    auto focus = x11::focus_window(m_connection);
    unsigned long current = focus ? *focus : m_connection.root();
    for (int depth = 0; depth < focus_path_limit && current != 0; ++depth) {
        path.push_back(current);
        if (current == m_connection.root()) return path;
        auto parent = x11::parent_of(display, current);
        if (!parent) break;
        current = *parent;
    }
    // The focus vanished on the way up: the root's grabs still fire wherever it went.
    if (path.empty() || path.back() != m_connection.root()) path.push_back(m_connection.root());
    return path;
}

std::vector<int> KeyGrabs::keyboard_devices() {
    // Grabs for all devices and for all master devices are kept apart from each device's own.
    std::vector<int> devices{XIAllDevices, XIAllMasterDevices};
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(m_connection.display(), XIAllDevices, &count);
    // Our keys come from an XTest keyboard and reach clients through its master; a grab on
    // another slave fires only for that slave's own keys.
    for (int i = 0; info && i < count; ++i)
        if (info[i].use == XIMasterKeyboard ||
            (info[i].use == XISlaveKeyboard && info[i].name && std::strstr(info[i].name, "XTEST")))
            devices.push_back(info[i].deviceid);
    if (info) XIFreeDeviceInfo(info);
    return devices;
}

std::optional<PressedKey> KeyGrabs::held_by_core(const std::vector<PressedKey>& keys,
                                                 const std::vector<unsigned long>& windows) {
    Display* display = m_connection.display();
    x11::ErrorTrap trap(display);
    struct Trial {
        unsigned long serial;
        const PressedKey* key;
        unsigned long window;
    };
    std::vector<Trial> trials;
    // Every trial in one round trip: a failed grab is told apart by its serial.
    for (unsigned long window : windows) {
        for (const auto& key : keys) {
            trials.push_back({NextRequest(display), &key, window});
            XGrabKey(display, key.keycode, key.modifiers, window, x11::x_false, GrabModeAsync, GrabModeAsync);
        }
    }
    std::vector<int> errors;
    for (const auto& trial : trials) errors.push_back(trap.error_of(trial.serial)); // one round trip for all
    std::optional<PressedKey> found;
    for (std::size_t i = 0; i < trials.size(); ++i) {
        if (errors[i] == BadAccess && !found) found = *trials[i].key;
        if (errors[i] == 0) XUngrabKey(display, trials[i].key->keycode, trials[i].key->modifiers, trials[i].window);
    }
    (void)trap.failed(); // the ungrabs of windows gone meanwhile fail harmlessly
    return found;
}

std::optional<PressedKey> KeyGrabs::held_by_xi2(const std::vector<PressedKey>& keys,
                                                const std::vector<unsigned long>& windows) {
    Display* display = m_connection.display();
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    // One request per key, with every modifier state it is pressed in.
    std::map<std::uint8_t, std::vector<const PressedKey*>> by_keycode;
    for (const auto& key : keys) by_keycode[key.keycode].push_back(&key);
    x11::ErrorTrap trap(display);
    for (int device : keyboard_devices()) {
        XIEventMask mask{device, static_cast<int>(sizeof bits), bits};
        for (unsigned long window : windows) {
            for (const auto& [keycode, pressed] : by_keycode) {
                std::vector<XIGrabModifiers> modifiers;
                for (const auto* key : pressed) modifiers.push_back({static_cast<int>(key->modifiers), 0});
                const int refused = XIGrabKeycode(display, device, keycode, window, XIGrabModeAsync, XIGrabModeAsync,
                                                  x11::x_false, &mask, static_cast<int>(modifiers.size()),
                                                  modifiers.data());
                if (refused < 0) continue; // the window went away meanwhile
                // The refused modifiers come back first, each with its status; the others were taken.
                std::vector<XIGrabModifiers> taken;
                std::optional<PressedKey> found;
                for (const auto* key : pressed) {
                    const bool failed = std::any_of(modifiers.begin(), modifiers.begin() + refused, [&](const auto& m) {
                        return static_cast<unsigned>(m.modifiers) == key->modifiers;
                    });
                    if (failed && !found) found = *key;
                    if (!failed) taken.push_back({static_cast<int>(key->modifiers), 0});
                }
                if (!taken.empty())
                    XIUngrabKeycode(display, device, keycode, window, static_cast<int>(taken.size()), taken.data());
                if (found) return found;
            }
        }
    }
    return std::nullopt;
}

std::optional<PressedKey> KeyGrabs::held(const std::vector<PressedKey>& wanted, GrabKinds kinds) {
    const std::set<PressedKey> unique_keys(wanted.begin(), wanted.end());
    // One trial per key and modifier state, whatever keysym names it.
    std::vector<PressedKey> keys;
    std::set<std::pair<std::uint8_t, unsigned>> seen;
    for (const auto& key : unique_keys)
        if (seen.emplace(key.keycode, key.modifiers).second) keys.push_back(key);
    if (keys.empty()) return std::nullopt;
    const auto windows = focus_path();
    if (auto core = held_by_core(keys, windows)) return core;
    if (m_has_xi2 && kinds == GrabKinds::CoreAndXInput2) return held_by_xi2(keys, windows);
    return std::nullopt;
}

} // namespace norvalesk::gate::computer::input
