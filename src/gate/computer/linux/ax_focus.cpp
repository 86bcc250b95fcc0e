#include "gate/computer/linux/ax_focus.hpp"

#include "gate/computer/linux/ax_reads.hpp"

#include <vector>

namespace norvalesk::gate::computer::ax {

const ObjectCache* FocusFinder::cache_of(const std::string& bus_name) {
    if (m_caches == Caches::Skip) return nullptr;
    auto found = m_read.find(bus_name);
    if (found == m_read.end()) found = m_read.emplace(bus_name, ObjectCache::read(m_bus, bus_name, m_give_up_at)).first;
    return &found->second;
}

std::optional<std::size_t> FocusFinder::levels_below(const ElementRef& root, ElementRef element,
                                                     const ObjectCache& cache) {
    for (std::size_t levels = 0; levels < parent_levels; ++levels) {
        if (element == root) return levels;
        auto parent = cache.parent_of(element);
        if (!parent) {
            ++m_asked;
            parent = reads::parent(m_bus, element);
        }
        if (!parent) return std::nullopt;
        element = std::move(*parent);
    }
    return std::nullopt;
}

FocusFound FocusFinder::deepest_below(const ElementRef& root) {
    FocusFound found;
    std::vector<ElementRef> stack{root};
    // The deepest focused object the root's application caches below the root, to start from.
    if (const ObjectCache* cache = cache_of(root.bus)) {
        std::optional<std::size_t> deepest;
        for (auto& focused : cache->focused()) {
            auto levels = levels_below(root, focused, *cache);
            if (levels && (!deepest || *levels > *deepest)) {
                deepest = levels;
                stack = {std::move(focused)};
            }
        }
    }
    while (!stack.empty()) {
        if (m_asked >= call_nodes || m_cached >= cached_nodes || std::chrono::steady_clock::now() >= m_give_up_at) {
            found.cut = true;
            return found;
        }
        ElementRef element = std::move(stack.back());
        stack.pop_back();

        const ObjectCache* cache = cache_of(element.bus);
        const CachedObject* cached = cache ? cache->find(element) : nullptr;
        std::uint64_t states = 0;
        if (cached) {
            ++m_cached;
            states = cached->states;
        } else {
            ++m_asked;
            states = reads::states(m_bus, element);
            if (m_bus.hung(element.bus)) {
                found.cut = true;
                return found;
            }
        }
        // Not pruned where it is not showing: the containers a web view embeds its page in
        // do not say they are, though the focused input below them is.
        if (reads::holds(states, ATSPI_STATE_FOCUSED)) {
            found.focused = element;
            stack.clear(); // focus lies in this element or below it, nowhere else
        }
        std::vector<ElementRef> children = cached ? *cached->children : reads::children(m_bus, element);
        // The first child is searched first.
        for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back(std::move(*child));
    }
    return found;
}

} // namespace norvalesk::gate::computer::ax
