#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace norvalesk::support {

namespace detail {
template<typename T>
struct OneShotState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> value;
    bool sent = false;
    bool sender_gone = false;
    bool receiver_gone = false;
};
} // namespace detail

// One value from one thread to another; either side may leave first. The sending end sends at
// most once; releasing it without sending closes the channel.
template<typename T>
class OneShotSender {
public:
    explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> state) : m_state(std::move(state)) {}
    OneShotSender(OneShotSender&&) noexcept = default;
    OneShotSender& operator=(OneShotSender&&) noexcept = delete;
    ~OneShotSender() { close(); }

    // Dropped when the receiver is gone or something was sent already.
    void send(T value) {
        if (!m_state) return;
        {
            std::scoped_lock lock(m_state->mutex);
            if (m_state->receiver_gone || m_state->sent) return;
            m_state->sent = true;
            m_state->value = std::move(value);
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
    std::shared_ptr<detail::OneShotState<T>> m_state;
};

template<typename T>
class OneShotReceiver {
public:
    explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> state) : m_state(std::move(state)) {}
    OneShotReceiver(OneShotReceiver&&) noexcept = default;
    OneShotReceiver& operator=(OneShotReceiver&&) noexcept = delete;
    ~OneShotReceiver() {
        if (!m_state) return;
        std::scoped_lock lock(m_state->mutex);
        m_state->receiver_gone = true;
    }

    // Blocks until the value arrives, or nullopt once the sender is released without one.
    std::optional<T> receive() {
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait(lock, [&] { return m_state->value.has_value() || m_state->sender_gone; });
        return std::exchange(m_state->value, std::nullopt);
    }

    // Waits at most the given time; nullopt also when nothing arrived in time.
    template<typename Duration>
    std::optional<T> receive_for(Duration timeout) {
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait_for(lock, timeout, [&] { return m_state->value.has_value() || m_state->sender_gone; });
        return std::exchange(m_state->value, std::nullopt);
    }

    // True once the sending end was released.
    bool closed() {
        std::scoped_lock lock(m_state->mutex);
        return m_state->sender_gone;
    }

private:
    std::shared_ptr<detail::OneShotState<T>> m_state;
};

template<typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
    auto state = std::make_shared<detail::OneShotState<T>>();
    return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

} // namespace norvalesk::support
