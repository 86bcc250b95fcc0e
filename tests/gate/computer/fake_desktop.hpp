/*
 * Stands in for the desktop and the browser in tests: accessibility lookups, input effects and
 * browser calls are answered from public fields that a test fills in beforehand. Calls are logged
 * in vectors for the test to check afterwards, and an optional failure field, when set, replaces
 * the normal answer. The accessibility fake hands out handles from one counter and tracks which
 * are still live, so stale references can be exercised. Only the browser lane takes a lock,
 * because its calls may come from another thread.
 */
#pragma once

#include "gate/computer/accessibility.hpp"
#include "gate/computer/effect_backend.hpp"
#include "gate/computer/tool_lane.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace norvalesk::gate::computer::testing {

// A handle registry with scripted trees; counts what was released.
class FakeAccessibility : public Accessibility {
public:
    bool trusted() override { return is_trusted; }

    // The attempt is logged before the scripted failure is checked, so refused captures count too.
    // `limit` is only recorded: the whole tree comes back however small it is, and a test of
    // truncation has to look at `captures`.
    Outcome<std::vector<CapturedElement>> capture(std::int64_t window_id, std::int32_t pid, std::size_t limit) override {
        captures.push_back({window_id, pid, limit});
        if (capture_failure) return std::unexpected(*capture_failure);
        std::vector<CapturedElement> out;
        // Elements are copied so that the scripted tree keeps its own handles. Every capture gives
        // fresh ones: with two elements the first capture yields 100 and 101, the second 102 and
        // 103, and all four stay live until forgotten.
        for (auto element : tree) {
            element.handle = next_handle++;
            live.insert(element.handle);
            out.push_back(element);
        }
        return out;
    }
    // The shared matching over `capture`, with the walk reported as cut when asked to.
    Outcome<ElementSearch> search(std::int64_t window_id, std::int32_t pid, std::size_t limit,
                                  const std::string& folded, std::size_t match_limit) override {
        // The qualified name calls the base version; a plain `search` would call this override
        // again without end. A failed search passes through untouched, since `cut` exists only on
        // a result.
        auto found = Accessibility::search(window_id, pid, limit, folded, match_limit);
        if (found && walk_cut) found->cut = true;
        return found;
    }
    void forget(const std::vector<std::int64_t>& handles) override {
        for (auto handle : handles) {
            // `erase` returns 1 only for a handle that was live, so forgetting 100 twice, or a
            // number never issued, adds nothing more to `forgotten`.
            if (live.erase(handle)) forgotten.push_back(handle);
        }
    }
    // Two refusals to keep apart: a handle that is not live gives `unknown_ref`, while a live one
    // without an entry in `live_frames` gives `target_gone`. Captured elements therefore count as
    // gone until the test adds a frame under their handle, which it can predict from
    // `next_handle`.
    Outcome<ElementFrame> frame_of(std::int64_t handle) override {
        if (!live.contains(handle)) return refuse(codes::unknown_ref, "O element_ref não está mais registrado nesta sessão.");
        if (auto it = live_frames.find(handle); it != live_frames.end()) return it->second;
        return refuse(codes::target_gone, "O elemento do ref não responde mais (a janela fechou ou ele foi removido da tela).");
    }
    Outcome<ElementFrame> window_frame(std::int64_t window_id, std::int32_t) override {
        if (auto it = window_frames.find(window_id); it != window_frames.end()) return it->second;
        return refuse(codes::target_gone, "janela fechada");
    }
    // A successful hit registers a new handle, so asking twice about the same point gives two live
    // handles that both need forgetting. The point is logged even when nothing is there.
    Outcome<PointHit> element_at(double x, double y) override {
        points.push_back({x, y});
        if (!hit) return refuse(codes::target_gone, "nada no ponto");
        PointHit found = *hit;
        found.handle = next_handle++;
        live.insert(found.handle);
        // The process is stored per handle at the moment of the hit, so changing `hit_pid` later
        // affects only later hits.
        hit_pids[found.handle] = hit_pid;
        return found;
    }
    // Knows only handles that came from `element_at`; one from `capture` gives no process.
    // Forgetting a handle does not remove its entry here.
    std::optional<std::int32_t> process_of(std::int64_t handle) override {
        if (auto it = hit_pids.find(handle); it != hit_pids.end()) return it->second;
        return std::nullopt;
    }

    struct Capture {
        std::int64_t window_id;
        std::int32_t pid;
        std::size_t limit;
    };
    bool is_trusted = true;
    bool walk_cut = false;
    std::vector<CapturedElement> tree;
    std::optional<BridgeFailure> capture_failure;
    std::map<std::int64_t, ElementFrame> live_frames;
    std::map<std::int64_t, ElementFrame> window_frames;
    std::optional<PointHit> hit;
    std::int32_t hit_pid = 0;
    std::map<std::int64_t, std::int32_t> hit_pids;
    // Shared by `capture` and `element_at`, so the two never issue the same number.
    std::int64_t next_handle = 100;
    std::set<std::int64_t> live;
    std::vector<std::int64_t> forgotten;
    std::vector<Capture> captures;
    std::vector<std::pair<double, double>> points;
};

// Records every effect; answers with a scripted state or failure.
class FakeBackend : public EffectBackend {
public:
    // One record shape for all operations. `x` and `y` are filled only by `act_at`. `a` and `b`
    // depend on `op`: window and process for `raise_window`, vertical and horizontal for
    // scrolling, key code and a 0 or 1 for the command modifier in `press_key`, and in clicks `a`
    // is 1 for a double click.
    struct Call {
        std::string op;
        ElementTarget target;
        double x = 0;
        double y = 0;
        std::int64_t a = 0;
        std::int64_t b = 0;
        std::string text;
    };

    Outcome<ActionState> move_pointer(const ElementTarget& target) override { return record({"move_pointer", target}); }
    Outcome<ActionState> raise_window(std::int64_t window_id, std::int32_t pid) override {
        return record({"raise_window", {}, 0, 0, window_id, pid});
    }
    Outcome<CapturedPixels> capture_pixels(const CaptureTarget& target) override {
        calls.push_back({std::holds_alternative<FullScreenTarget>(target) ? "capture_fullscreen" : "capture_window"});
        // Separate from `failure`, so a test can break captures while actions still succeed, or
        // the reverse.
        if (capture_failure) return std::unexpected(*capture_failure);
        return pixels;
    }
    Outcome<void> open_application(const std::string& bundle_id) override {
        calls.push_back({"open_application", {}, 0, 0, 0, 0, bundle_id});
        if (failure) return std::unexpected(*failure);
        return {};
    }
    Outcome<ActionState> click(const ElementTarget& target, Clicks clicks) override {
        return record({"click", target, 0, 0, clicks == Clicks::Double});
    }
    Outcome<ActionState> act_at(const PointAction& action, std::int64_t, double x, double y) override {
        if (auto* click = std::get_if<ClickAction>(&action)) return record({"act_click", {}, x, y, click->clicks == Clicks::Double});
        // Anything that is not a click is taken as a scroll; `std::get` throws if the action holds
        // some other alternative.
        auto scroll = std::get<ScrollAction>(action);
        return record({"act_scroll", {}, x, y, scroll.vertical, scroll.horizontal});
    }
    Outcome<ActionState> scroll(const ElementTarget& target, std::int32_t vertical, std::int32_t horizontal) override {
        return record({"scroll", target, 0, 0, vertical, horizontal});
    }
    Outcome<ActionState> press_key(const ElementTarget& target, std::uint16_t code, Command command) override {
        return record({"press_key", target, 0, 0, code, command == Command::With});
    }
    Outcome<ActionState> type_text(const ElementTarget& target, const std::string& text,
                                   const ActionInterrupt& interrupt) override {
        // The hook runs before the call is recorded, so from inside it `calls` does not yet
        // contain this `type_text`.
        if (on_type) on_type(interrupt);
        return record({"type_text", target, 0, 0, 0, 0, text});
    }
    Outcome<std::vector<WindowInfo>> list_windows() override {
        ++listings;
        if (listing_failure) return std::unexpected(*listing_failure);
        return windows;
    }
    // An empty `top_window` is a successful answer meaning no window at the point;
    // `stacking_failure` means the question itself failed.
    Outcome<std::optional<WindowInfo>> window_at(double x, double y) override {
        probes.emplace_back(x, y);
        if (stacking_failure) return std::unexpected(*stacking_failure);
        return top_window;
    }
    Outcome<Bounds> screen_bounds() override { return screen; }
    bool screen_access_granted() override { return screen_granted; }

    std::vector<WindowInfo> windows;
    std::optional<WindowInfo> top_window; // what shows on top at every point
    std::optional<BridgeFailure> stacking_failure;
    std::vector<std::pair<double, double>> probes; // points asked about, never effects
    std::optional<BridgeFailure> listing_failure;
    std::optional<BridgeFailure> capture_failure;
    std::optional<BridgeFailure> failure;
    CapturedPixels pixels;
    ActionState state;
    bool screen_granted = true;
    Bounds screen{0, 0, 1920, 1080};
    // Runs inside type_text before it answers, as the typing would between its batches.
    std::function<void(const ActionInterrupt&)> on_type;
    int listings = 0;
    std::vector<Call> calls;

private:
    // Common end of the effects that answer with a state. The call is logged before `failure` is
    // checked, so a refused effect still shows in `calls`, and an empty `calls` proves that
    // nothing was attempted.
    Outcome<ActionState> record(Call call) {
        calls.push_back(std::move(call));
        if (failure) return std::unexpected(*failure);
        return state;
    }
};

class FakeLane : public BrowserLane {
public:
    Outcome<Json> execute(const std::string& tool, const Json& args) override {
        std::scoped_lock lock(mutex);
        executed.emplace_back(tool, args);
        if (failure) return std::unexpected(*failure);
        return Json{{"from", "bridge"}, {"tool", tool}};
    }
    // `noted` and `noted_generations` grow together under one lock, so equal indexes belong to the
    // same frame. The two snapshot getters lock separately, and a frame may arrive between them.
    void note_frame(std::uint64_t generation, const std::string& tool, const Json& args) override {
        std::scoped_lock lock(mutex);
        noted.emplace_back(tool, args);
        noted_generations.push_back(generation);
    }
    void connection_opened(std::uint64_t generation) override {
        std::scoped_lock lock(mutex);
        opened.push_back(generation);
    }
    void connection_ended(std::uint64_t generation) override {
        std::scoped_lock lock(mutex);
        ended.push_back(generation);
    }

    // Copies under the lock, for tests that read while a channel thread writes.
    std::vector<std::pair<std::string, Json>> executed_now() {
        std::scoped_lock lock(mutex);
        return executed;
    }
    std::vector<std::pair<std::string, Json>> noted_now() {
        std::scoped_lock lock(mutex);
        return noted;
    }
    std::vector<std::uint64_t> noted_generations_now() {
        std::scoped_lock lock(mutex);
        return noted_generations;
    }
    std::vector<std::uint64_t> opened_now() {
        std::scoped_lock lock(mutex);
        return opened;
    }
    std::vector<std::uint64_t> ended_now() {
        std::scoped_lock lock(mutex);
        return ended;
    }

    std::mutex mutex;
    // Read under the lock in `execute`; a test that changes it while another thread is calling
    // must hold `mutex` as well.
    std::optional<BridgeFailure> failure;
    std::vector<std::pair<std::string, Json>> executed;
    std::vector<std::pair<std::string, Json>> noted;
    std::vector<std::uint64_t> noted_generations;
    std::vector<std::uint64_t> opened;
    std::vector<std::uint64_t> ended;
};

// Pass `std::nullopt` as `pid` for a window whose process is unknown.
inline WindowInfo window(std::int64_t id, std::optional<std::int32_t> pid = 4242, std::string bundle = "org.gnome.Gedit") {
    return WindowInfo{"Editor", bundle, "Petição.txt", pid, id, Bounds{100, 200, 800, 600}, true};
}

// A tool answer that must be the failure with this code and message.
inline void expect_failure(const Outcome<Json>& outcome, std::string_view code, std::string_view message) {
    // Must be fatal, because reading `error()` from an outcome that holds a value is undefined. It
    // leaves only this helper, not the calling test.
    ASSERT_FALSE(outcome) << outcome->dump();
    EXPECT_EQ(outcome.error().code, code);
    EXPECT_EQ(outcome.error().message, message);
}

} // namespace norvalesk::gate::computer::testing
