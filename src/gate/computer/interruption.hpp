#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

namespace norvalesk::gate::computer {

// Why a running action must stop before its next batch of input.
enum class Interruption { Paused, TakenOver, Stopped };

// Raised by the channel while an action runs: the lawyer paused, took over or stopped the
// session, or the connection ended. The action reads it between batches, so a long typing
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
    std::function<bool()> m_still_current;
};

} // namespace norvalesk::gate::computer
