#pragma once

#include "gate/computer/desktop_accessibility.hpp"

#include <memory>

namespace norvalesk::gate::computer::ax {

// The accessibility layer over AT-SPI2, spoken directly on a private connection to the
// accessibility bus. Every call runs on the one accessibility thread, bounded by short D-Bus
// time-outs, so any thread may call and a hung application costs one time-out per operation,
// not the executor. Handles live in the process-wide registry, shared by every instance.
class AtspiAccessibility final : public DesktopAccessibility {
public:
    // Never fails: without an accessibility bus `trusted()` answers false and every operation
    // answers as for a window or element that is not there.
    [[nodiscard]] static std::shared_ptr<AtspiAccessibility> open();

    [[nodiscard]] bool trusted() override;
    [[nodiscard]] Outcome<std::vector<CapturedElement>> capture(std::int64_t window_id, std::int32_t pid,
                                                               std::size_t node_limit) override;
    // The same matches as matching a capture, read in batches (see ax_search.hpp).
    [[nodiscard]] Outcome<ElementSearch> search(std::int64_t window_id, std::int32_t pid, std::size_t node_limit,
                                                const std::string& folded_query, std::size_t match_limit) override;
    void forget(const std::vector<std::int64_t>& handles) override;
    [[nodiscard]] Outcome<ElementFrame> frame_of(std::int64_t handle) override;
    [[nodiscard]] Outcome<ElementFrame> window_frame(std::int64_t window_id, std::int32_t pid) override;
    [[nodiscard]] Outcome<PointHit> element_at(double x, double y) override;
    [[nodiscard]] std::optional<std::int32_t> process_of(std::int64_t handle) override;

    void focus(std::int64_t handle) override;
    [[nodiscard]] std::optional<FocusedState> focused_state() override;
    [[nodiscard]] KeyboardFocus keyboard_focus(std::int64_t target_handle) override;
    [[nodiscard]] std::optional<std::string> read_value(std::int64_t handle) override;

    struct FocusMemory;

private:
    AtspiAccessibility() = default;
    std::shared_ptr<FocusMemory> m_focus_memory;
};

} // namespace norvalesk::gate::computer::ax
