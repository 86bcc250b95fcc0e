/*
 * Keeps the fixed table that ties tool names to the body, path and limits of each tool, and looks
 * names up in it. A name is compared with the rows in table order; one that matches none but
 * begins with the browser prefix gets a shared stand-by row, and anything else gets null. Both the
 * table and that row are constants with static storage, so the pointers and the span handed out
 * stay valid for the whole run and can be read from several threads without a lock.
 */
#include "gate/computer/tools.hpp"

#include <array>

namespace norvalesk::gate::computer {

namespace {

using enum Tool;
// Aliases instead of a second `using enum`: Tool and ToolPath both have a `Browser`, and importing
// both would make the names clash.
constexpr auto session = ToolPath::Session, browser = ToolPath::Browser, accessibility = ToolPath::Accessibility,
               screen = ToolPath::Screen;

// name, tool, path, then: reads only, aims at points, refuses credentials, moves the pointer
constexpr std::array table{
    ToolRow{"session.pause",     SessionPause,    session,       false, false, false, false},
    ToolRow{"session.resume",    SessionResume,   session,       false, false, false, false},
    ToolRow{"session.update",    SessionUpdate,   session,       false, false, false, false},
    ToolRow{"session.stop",      SessionStop,     session,       false, false, false, false},
    ToolRow{"window.list",       WindowList,      screen,        true,  false, false, false},
    ToolRow{"screen.capture",    ScreenCapture,   screen,        true,  false, false, false},
    ToolRow{"find_element",      FindElement,     accessibility, true,  false, false, false},
    ToolRow{"window.focus",      WindowFocus,     accessibility, false, false, false, false},
    ToolRow{"application.open",  ApplicationOpen, accessibility, false, false, false, false},
    ToolRow{"mouse.move",        MouseMove,       accessibility, false, false, false, true},
    ToolRow{"mouse.click",       MouseClick,      accessibility, false, true,  true,  true},
    ToolRow{"mouse.scroll",      MouseScroll,     accessibility, false, true,  false, true},
    ToolRow{"keyboard.key",      KeyboardKey,     accessibility, false, false, true,  false},
    ToolRow{"keyboard.type",     KeyboardType,    accessibility, false, true,  true,  false},
    ToolRow{"browser.tabs",      Browser,         browser,       true,  false, false, false},
    ToolRow{"browser.read_page", Browser,         browser,       true,  false, false, false},
    ToolRow{"browser.navigate",  Browser,         browser,       false, false, false, false},
    ToolRow{"browser.click",     Browser,         browser,       false, false, false, false},
    ToolRow{"browser.type",      Browser,         browser,       false, false, false, false},
    ToolRow{"browser.scroll",    Browser,         browser,       false, false, false, false},
};

// The dot is part of the prefix, so "browser" or "browsers.list" is not taken for a browser tool.
constexpr std::string_view browser_prefix = "browser.";
// Nameless, so no request's name is ever its own: the bridge answers these as unknown.
constexpr ToolRow other_browser_tool{"", Browser, browser};

} // namespace

std::span<const ToolRow> tool_table() { return table; }

const ToolRow* find_tool(std::string_view name) {
    for (const ToolRow& row : table)
        if (row.name == name) return &row;
    // Tested after the loop so that a listed browser tool keeps its own flags: "browser.tabs" is
    // found as reads-only, while "browser.other" gets the stand-by row, whose flags are all false.
    if (name.starts_with(browser_prefix)) return &other_browser_tool;
    return nullptr;
}

} // namespace norvalesk::gate::computer
