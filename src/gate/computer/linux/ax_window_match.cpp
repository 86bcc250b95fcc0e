/*
 * Picks from a list of top-level frames the one that belongs to a given X window. best_frame()
 * ranks each candidate by the shared area that overlap() computes and by an exact title match, and
 * returns an index into the list, or nothing when no candidate qualifies.
 */
#include "gate/computer/linux/ax_window_match.hpp"

#include <algorithm>

namespace norvalesk::gate::computer::ax {

namespace {
// A decorated 360 × 260 window shows as about 362 × 285 (0.9); a client-side decorated one
// is larger than its frame by its shadows. Below half, it is another window.
constexpr double enough_overlap = 0.5;
} // namespace

// Two 100 × 100 rectangles offset sideways by 50 share 5000 of a union of 15000, so the result is
// 0.33, short of enough_overlap.
double overlap(const ElementFrame& a, const ElementFrame& b) {
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return 0;
    const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    if (width <= 0 || height <= 0) return 0;
    const double common = width * height;
    return common / (a.width * a.height + b.width * b.height - common);
}

std::optional<std::size_t> best_frame(const std::vector<FrameCandidate>& candidates, const WindowFacts& window) {
    std::optional<std::size_t> best;
    int best_rank = 0;
    double best_overlap = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& candidate = candidates[i];
        const double shared = candidate.extents ? overlap(*candidate.extents, window.bounds) : 0;
        const bool titled = window.title && candidate.name && *candidate.name == *window.title;
        const bool placed = shared >= enough_overlap;
        if (!placed && !titled) continue;
        // Both signs together rank 3, placement alone 2, title alone 1. Equal ranks go to the
        // larger overlap, and a full tie keeps the earlier candidate.
        const int rank = (placed ? 2 : 0) + (titled ? 1 : 0);
        if (!best || rank > best_rank || (rank == best_rank && shared > best_overlap)) {
            best = i;
            best_rank = rank;
            best_overlap = shared;
        }
    }
    return best;
}

} // namespace norvalesk::gate::computer::ax
