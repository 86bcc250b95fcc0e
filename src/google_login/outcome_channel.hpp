#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace norvalesk::google_login {

// What the server thread hands to the waiter: the posted ID token or the posted error.
struct RelayOutcome {
    enum class Kind { Token, Error };
    Kind kind = Kind::Error;
    std::string text;
};

namespace detail {
struct ChannelState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<RelayOutcome> outcome;
    bool sent = false;
    bool sender_gone = false;
    bool receiver_gone = false;
};
} // namespace detail

// The sending end: at most one outcome. Releasing it without sending closes the channel.
class OutcomeSender {
public:
    explicit OutcomeSender(std::shared_ptr<detail::ChannelState> state) : m_state(std::move(state)) {}
    OutcomeSender(OutcomeSender&&) noexcept = default;
    OutcomeSender& operator=(OutcomeSender&&) noexcept = delete;
    ~OutcomeSender() { close(); }

    // Dropped when the receiver is gone or something was sent already.
    void send(RelayOutcome outcome) {
        if (!m_state) return;
        {
            std::scoped_lock lock(m_state->mutex);
            if (m_state->receiver_gone || m_state->sent) return;
            m_state->sent = true;
            m_state->outcome = std::move(outcome);
        }
        m_state->changed.notify_all();
    }

    void close() {
        if (!m_state) return;
        {
            std::scoped_lock lock(m_state->mutex);
            m_state->sender_gone = true;
        }
        m_state->changed.notify_all();
        m_state.reset();
    }

private:
    std::shared_ptr<detail::ChannelState> m_state;
};

class OutcomeReceiver {
public:
    explicit OutcomeReceiver(std::shared_ptr<detail::ChannelState> state) : m_state(std::move(state)) {}
    OutcomeReceiver(OutcomeReceiver&&) noexcept = default;
    OutcomeReceiver& operator=(OutcomeReceiver&&) noexcept = delete;
    ~OutcomeReceiver() {
        if (!m_state) return;
        std::scoped_lock lock(m_state->mutex);
        m_state->receiver_gone = true;
    }

    // Blocks until the outcome arrives (a value) or the sender is released without one (nullopt).
    std::optional<RelayOutcome> receive() {
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait(lock, [&] { return m_state->outcome.has_value() || m_state->sender_gone; });
        return std::exchange(m_state->outcome, std::nullopt);
    }

    // Waits at most the given time; nullopt also when nothing arrived in time.
    template<typename Duration>
    std::optional<RelayOutcome> receive_for(Duration timeout) {
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait_for(lock, timeout, [&] { return m_state->outcome.has_value() || m_state->sender_gone; });
        return std::exchange(m_state->outcome, std::nullopt);
    }

    // True once the sending end was released.
    bool closed() {
        std::scoped_lock lock(m_state->mutex);
        return m_state->sender_gone;
    }

private:
    std::shared_ptr<detail::ChannelState> m_state;
};

inline std::pair<OutcomeSender, OutcomeReceiver> make_outcome_channel() {
    auto state = std::make_shared<detail::ChannelState>();
    return {OutcomeSender(state), OutcomeReceiver(state)};
}

} // namespace norvalesk::google_login
