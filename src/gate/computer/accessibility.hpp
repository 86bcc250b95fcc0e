#pragma once

#include "gate/computer/failures.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvalesk::gate::computer {

// Global screen points, as the accessibility layer reports an element's geometry.
struct ElementFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    [[nodiscard]] bool is_zero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    friend bool operator==(const ElementFrame&, const ElementFrame&) = default;
};

// One node of a captured window tree; `handle` is registered in the process-wide handle registry.
struct CapturedElement {
    std::string role;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> value; // never read for a secure field
    std::int64_t handle = 0;
    ElementFrame frame;
    bool secure = false;
};

// What answered a hit test; the element is registered under `handle` for the caller to forget.
struct PointHit {
    std::string role;
    std::int64_t handle = 0;
    bool secure = false;
    std::optional<std::string> title;
};

// What a search of a window's tree keeps: the first matching nodes in visiting order, each
// registered; every other node visited is released again (or never registered).
struct ElementSearch {
    std::vector<CapturedElement> matches;
    bool truncated = false; // more nodes matched than were kept
    bool cut = false;       // the walk stopped at the node limit or the time budget
};

// The role name that marks a password field, on every platform.
inline constexpr std::string_view secure_text_role = "AXSecureTextField";

// The accessibility operations the executor relies on. Handles are process-wide numbers, never
// reused; the implementation keeps the registry behind its own mutex, so any thread may call.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may read trees and post input; never prompts.
    [[nodiscard]] virtual bool trusted() = 0;
    // The window's tree in visiting order, every node registered; "forbidden_target" when the
    // window has no accessible counterpart.
    [[nodiscard]] virtual Outcome<std::vector<CapturedElement>> capture(std::int64_t window_id, std::int32_t pid,
                                                                       std::size_t node_limit) = 0;
    // The nodes of `capture`'s walk that match the folded query (`element_matches`), at most
    // `match_limit` of them; the same answer as matching a capture, which is what this default
    // does. A platform may read less of the tree to get there.
    [[nodiscard]] virtual Outcome<ElementSearch> search(std::int64_t window_id, std::int32_t pid,
                                                        std::size_t node_limit, const std::string& folded_query,
                                                        std::size_t match_limit);
    // Unregistered ids are skipped.
    virtual void forget(const std::vector<std::int64_t>& handles) = 0;
    // The element's live frame; "unknown_ref" when not registered, "target_gone" without geometry.
    [[nodiscard]] virtual Outcome<ElementFrame> frame_of(std::int64_t handle) = 0;
    // The live frame of a window; "target_gone" when closed or without geometry.
    [[nodiscard]] virtual Outcome<ElementFrame> window_frame(std::int64_t window_id, std::int32_t pid) = 0;
    // The deepest element at a screen point, registered; "target_gone" when nothing answers.
    [[nodiscard]] virtual Outcome<PointHit> element_at(double x, double y) = 0;
    // The process of the application whose tree holds an element (for a tree it embeds from a
    // process of its own, a web view's page, the embedding one), when the platform can tell
    // (used to check that a point hit lands inside the target window's application).
    [[nodiscard]] virtual std::optional<std::int32_t> process_of(std::int64_t handle) = 0;
};

} // namespace norvalesk::gate::computer
