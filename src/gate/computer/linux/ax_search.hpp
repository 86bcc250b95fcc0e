#pragma once

#include "gate/computer/accessibility.hpp"
#include "gate/computer/linux/ax_bus.hpp"

#include <chrono>
#include <cstddef>
#include <string>

namespace norvalesk::gate::computer::ax {

// The matches of a window's tree in the visiting order of a capture (depth-first, last child
// first, depth bound 48, at most `node_limit` nodes), without a round trip per node: the
// structure, roles, names and states come from the application's accessibility cache where it
// holds every child of a node, else from batches of calls sent together; a node's text is read
// only when its role and names do not already decide, its extents only when it is kept.
// Only the kept matches are registered; their value is left out (the answer never shows it).
// On the accessibility thread only.
[[nodiscard]] ElementSearch search_tree(AtspiBus& bus, const ElementRef& window, std::size_t node_limit,
                                        const std::string& folded_query, std::size_t match_limit,
                                        std::chrono::steady_clock::time_point give_up_at);

} // namespace norvalesk::gate::computer::ax
