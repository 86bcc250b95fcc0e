#pragma once

#include "gate/computer/linux/ax_bus.hpp"
#include "gate/computer/linux/ax_cache.hpp"
#include "gate/computer/linux/ax_handles.hpp"

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace norvalesk::gate::computer::ax {

// What a search for keyboard focus below one element found.
struct FocusFound {
    std::optional<ElementRef> focused; // the deepest element holding the FOCUSED state
    bool cut = false;                  // the search ran out of its bounds before it could tell
};

// Finds the focused element below a root, depth-first. At a focused
// element the search goes on only below it: a web view's scroll pane and document are focused
// on the way down to the focused input, and an embedded tree (the web page's, on its own bus)
// hangs below the widget that embeds it. A focused object the application's cache holds is
// taken from there and tied to the root through its parents, so a large tree costs a call and
// a few reads, not one per node; below it, and where the cache names nothing focused, states
// and children come from the caches where they hold them. Objects read
// one by one count against a bound, and a search cut by it says so (the caller must not take
// "not found" for an answer then). On the accessibility thread only.
class FocusFinder {
public:
    enum class Caches { Read, Skip };
    static constexpr std::size_t call_nodes = 4000;     // objects asked one by one
    static constexpr std::size_t cached_nodes = 200000; // objects the caches describe

    FocusFinder(AtspiBus& bus, Caches caches, std::chrono::steady_clock::time_point give_up_at)
        : m_bus(bus), m_caches(caches), m_give_up_at(give_up_at) {}

    // The bounds are shared by every search of one finder.
    [[nodiscard]] FocusFound deepest_below(const ElementRef& root);

private:
    const ObjectCache* cache_of(const std::string& bus_name);
    // How many levels below `root` an element lies, read up through its parents; none when it
    // does not lie below it.
    std::optional<std::size_t> levels_below(const ElementRef& root, ElementRef element, const ObjectCache& cache);
    static constexpr std::size_t parent_levels = 64;

    AtspiBus& m_bus;
    Caches m_caches;
    std::chrono::steady_clock::time_point m_give_up_at;
    std::map<std::string, ObjectCache> m_read;
    std::size_t m_asked = 0;
    std::size_t m_cached = 0;
};

} // namespace norvalesk::gate::computer::ax
