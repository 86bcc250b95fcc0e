#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace norvalesk::gate::computer {

// Why a running action must stop before its next batch of input.
enum class Interruption { Paused, TakenOver, Stopped, Narrowed };

// Raised by the channel while an action runs: the lawyer paused, took over or stopped the
// session, granted a scope without the action's window, or the connection ended. The action reads it between batches, so a long typing
// stops within one batch instead of running to its end. Any thread may raise or read it.
class ActionInterrupt {
public:
    ActionInterrupt() = default;
    // `still_current` answers false once the connection the action belongs to is outdated.
    explicit ActionInterrupt(std::function<bool()> still_current) : m_still_current(std::move(still_current)) {}
    ActionInterrupt(const ActionInterrupt&) = delete;
    ActionInterrupt& operator=(const ActionInterrupt&) = delete;

    // The first reason raised is kept.
    void raise(Interruption reason) {
        int none = no_reason;
        m_reason.compare_exchange_strong(none, static_cast<int>(reason));
    }

    // A grant of these windows arrived while the action runs: an action in any other window
    // stops. Several grants narrow to the windows they all hold.
    void narrow(const std::set<std::int64_t>& window_ids) {
        std::scoped_lock lock(m_mutex);
        if (!m_granted) {
            m_granted = window_ids;
            return;
        }
        std::erase_if(*m_granted, [&](std::int64_t id) { return !window_ids.contains(id); });
    }

    // What stops an action that acts in `window_id`.
    [[nodiscard]] std::optional<Interruption> raised_for(std::int64_t window_id) const {
        if (auto reason = raised()) return reason;
        std::scoped_lock lock(m_mutex);
        if (m_granted && !m_granted->contains(window_id)) return Interruption::Narrowed;
        return std::nullopt;
    }

    [[nodiscard]] std::optional<Interruption> raised() const {
        int reason = m_reason.load();
        if (reason != no_reason) return static_cast<Interruption>(reason);
        if (m_still_current && !m_still_current()) return Interruption::Stopped;
        return std::nullopt;
    }

    // For actions that nothing can interrupt (tests, tools run outside a channel).
    static const ActionInterrupt& never() {
        static const ActionInterrupt none;
        return none;
    }

private:
    static constexpr int no_reason = -1;
    std::atomic<int> m_reason{no_reason};
    mutable std::mutex m_mutex;
    std::optional<std::set<std::int64_t>> m_granted;
    std::function<bool()> m_still_current;
};

} // namespace norvalesk::gate::computer
