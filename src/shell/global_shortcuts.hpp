#pragma once

#include "support/result.hpp"

#include <functional>
#include <string_view>

namespace norvalesk::shell {

enum class ShortcutState { Pressed, Released };
using ShortcutHandler = std::function<void(ShortcutState)>;

// System-wide key combinations that reach the program whichever application has the focus.
// Callable from any thread; handlers are called on the main loop and must not block.
class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;
    // Refuses an accelerator this program already holds, and one another program has taken.
    [[nodiscard]] virtual Status register_shortcut(std::string_view accelerator, ShortcutHandler handler) = 0;
    [[nodiscard]] virtual Status unregister_shortcut(std::string_view accelerator) = 0;
};

} // namespace norvalesk::shell
