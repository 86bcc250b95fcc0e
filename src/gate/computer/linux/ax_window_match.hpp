#pragma once

#include "gate/computer/accessibility.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace norvalesk::gate::computer::ax {

// A top-level accessible of the window's process, as AT-SPI describes it.
struct FrameCandidate {
    std::optional<std::string> name;
    std::optional<ElementFrame> extents;
};

// What X11 says about the window being looked for: its client area in root coordinates.
struct WindowFacts {
    ElementFrame bounds;
    std::optional<std::string> title;
    std::optional<std::int32_t> pid;
};

// AT-SPI does not expose X window ids, so a window's frame is the top-level of its process
// that overlaps its client area most (the frame's extents include the window manager's
// decoration), the title breaking ties. A frame whose title matches is accepted on the title
// alone when nothing overlaps (an unmapped window reports no usable extents).
[[nodiscard]] std::optional<std::size_t> best_frame(const std::vector<FrameCandidate>& candidates,
                                                    const WindowFacts& window);

// Intersection over union of two rectangles; 0 when either is empty.
[[nodiscard]] double overlap(const ElementFrame& a, const ElementFrame& b);

} // namespace norvalesk::gate::computer::ax
