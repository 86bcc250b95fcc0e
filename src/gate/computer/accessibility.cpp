#include "gate/computer/accessibility.hpp"

#include "gate/computer/tool_elements.hpp"

namespace norvalesk::gate::computer {

Outcome<ElementSearch> Accessibility::search(std::int64_t window_id, std::int32_t pid, std::size_t node_limit,
                                             const std::string& folded_query, std::size_t match_limit) {
    auto captured = capture(window_id, pid, node_limit);
    if (!captured) return std::unexpected(std::move(captured.error()));
    ElementSearch found;
    // A capture does not tell a tree of exactly node_limit nodes from a longer one.
    found.cut = node_limit > 0 && captured->size() >= node_limit;
    std::vector<std::int64_t> released;
    for (auto& element : *captured) {
        if (found.truncated || !element_matches(element, folded_query)) {
            released.push_back(element.handle);
        } else if (found.matches.size() == match_limit) {
            found.truncated = true;
            released.push_back(element.handle);
        } else {
            found.matches.push_back(std::move(element));
        }
    }
    forget(released);
    return found;
}

} // namespace norvalesk::gate::computer
