#pragma once

#include <span>
#include <string_view>

namespace norvalesk::gate::computer {

// Every tool the remote agent may name. A tool is added with one row of the table below and the
// body its `Tool` selects.
enum class Tool {
    SessionPause,
    SessionResume,
    SessionUpdate,
    SessionStop,
    WindowList,
    ScreenCapture,
    FindElement,
    WindowFocus,
    ApplicationOpen,
    MouseMove,
    MouseClick,
    MouseScroll,
    KeyboardKey,
    KeyboardType,
    Browser, // every "browser." tool: the browser bridge answers them, unknown ones included
};

// What a tool goes through before its body runs.
enum class ToolPath {
    Session,       // changes the session itself; always runs
    Browser,       // the browser bridge
    Accessibility, // needs the accessibility permission
    Screen,        // needs the screen-recording permission
};

struct ToolRow {
    std::string_view name;
    Tool tool;
    ToolPath path;
    bool reads_only = false;         // still runs while the session is paused or taken over
    bool aims_at_points = false;     // may aim at a window point instead of an element reference
    bool refuses_credentials = false; // never acts on a password field
    bool moves_pointer = false;      // the pointer goes to the element first, which must be on top
};

[[nodiscard]] std::span<const ToolRow> tool_table();
// The row of `name`; a "browser." name outside the table gets the browser row, so the bridge
// answers it. Null for any other name.
[[nodiscard]] const ToolRow* find_tool(std::string_view name);
[[nodiscard]] inline bool is_session_tool(const ToolRow* row) { return row && row->path == ToolPath::Session; }

} // namespace norvalesk::gate::computer
