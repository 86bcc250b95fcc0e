#pragma once

#include "gate/computer/accessibility.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace norvalesk::gate::computer {

// The element that has keyboard focus desktop-wide.
struct FocusedState {
    std::string role;
    std::optional<std::string> title;
};

// Where keyboard focus is, seen from the element keys are aimed at.
struct KeyboardFocus {
    enum class Where {
        Target,     // the element itself or an element inside it
        Elsewhere,  // another element
        Unknown,    // nothing reports focus
        TargetGone, // the element no longer exists
    };
    Where where = Where::Unknown;
    bool secure = false; // the focused element is a password field
    std::string role;    // of the focused element
};

// What the desktop backend needs of the accessibility layer besides the executor's operations:
// focusing an element before keys reach it, and reading what has focus and what a field holds
// after an action.
class DesktopAccessibility : public Accessibility {
public:
    // Asks the element to take keyboard focus; unregistered handles and refusals are ignored.
    virtual void focus(std::int64_t handle) = 0;
    [[nodiscard]] virtual std::optional<FocusedState> focused_state() = 0;
    // Checked before every batch of keys, so keep it cheap when focus has not moved.
    [[nodiscard]] virtual KeyboardFocus keyboard_focus(std::int64_t target_handle) = 0;
    // The element's text value; none for a secure field or an unregistered handle.
    [[nodiscard]] virtual std::optional<std::string> read_value(std::int64_t handle) = 0;
};

} // namespace norvalesk::gate::computer
