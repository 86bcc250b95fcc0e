#pragma once

#include "support/result.hpp"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace norvalesk::gate::pulse {

using Clock = std::chrono::steady_clock;

// Why a connection could not be made.
enum class ConnectFailure { Refused, TimedOut };

struct ConnectError {
    ConnectFailure kind;
    std::string text;
};

// Callbacks run on the main-loop thread with the loop's lock held; they hand their results to
// the waiting thread through this, which never holds the loop's lock while it waits.
class Signal {
public:
    void notify();
    // Waits until `done()` holds or the deadline passes; `done` is called with the signal's
    // mutex held, so callbacks must set what it reads under `lock()`.
    template<typename Done>
    bool wait_until(Clock::time_point deadline, Done done) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_until(lock, deadline, done);
    }
    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(m_mutex); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// One client connection to the sound server on a threaded main loop of its own.
class PulseConnection {
public:
    // Holds the main loop's lock: every libpulse call outside callbacks is made under one.
    class LoopLock {
    public:
        explicit LoopLock(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
        LoopLock(const LoopLock&) = delete;
        LoopLock& operator=(const LoopLock&) = delete;
        ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }

    private:
        pa_threaded_mainloop* m_loop;
    };

    [[nodiscard]] static std::expected<std::shared_ptr<PulseConnection>, ConnectError> open(
        std::string_view stream_role, Clock::duration timeout);
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;
    ~PulseConnection();

    [[nodiscard]] LoopLock lock() const { return LoopLock(m_loop); }
    [[nodiscard]] pa_context* context() const { return m_context; }
    // The server's text for the context's last error; call under the loop's lock.
    [[nodiscard]] std::string last_error() const;

    // Runs an operation started (under the loop's lock) by `start`, whose callback marks
    // `finished` under the signal's lock and notifies it. When it has not finished by the
    // deadline it is cancelled, so its callback can no longer run.
    enum class Outcome { Finished, NotStarted, TimedOut };
    template<typename Start>
    Outcome run_operation(Signal& signal, const bool& finished, Clock::time_point deadline, Start start) {
        pa_operation* operation = nullptr;
        {
            const auto held = lock();
            operation = start(m_context);
        }
        if (operation == nullptr) return Outcome::NotStarted;
        signal.wait_until(deadline, [&] { return finished; });
        const auto held = lock();
        const bool done = [&] {
            const auto signal_held = signal.lock();
            return finished;
        }();
        if (!done) pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return done ? Outcome::Finished : Outcome::TimedOut;
    }

private:
    PulseConnection() = default;
    static void on_context_state(pa_context* context, void* self);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    Signal m_signal;
    pa_context_state_t m_state = PA_CONTEXT_UNCONNECTED; // under m_signal's lock
};

} // namespace norvalesk::gate::pulse
