/*
 * Makes a client connection to the sound server and takes it down again. `open` prepares the
 * context under the loop's lock, starts the loop's thread, then waits on the signal while
 * on_context_state reports changes from that thread. Callbacks take the signal's mutex while the
 * loop's lock is held, so code needing both must take the loop's lock first; the opposite order
 * could deadlock.
 */
#include "gate/linux/pulse_connection.hpp"

namespace norvalesk::gate::pulse {

void Signal::notify() {
    {
        // Passing through the mutex ensures that a waiter which has just tested its condition is
        // asleep before the wake-up is sent. Callers must not hold this mutex, as it is not
        // recursive.
        const std::lock_guard held(m_mutex);
    }
    m_changed.notify_all();
}

void PulseConnection::on_context_state(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    {
        const auto held = connection->m_signal.lock();
        // Copied under the signal's mutex because the waiting thread reads it without the loop's
        // lock.
        connection->m_state = pa_context_get_state(context);
    }
    connection->m_signal.notify();
}

std::expected<std::shared_ptr<PulseConnection>, ConnectError> PulseConnection::open(std::string_view stream_role,
                                                                                    Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    // From here on an early return destroys the connection, and the destructor copes with one that
    // is only partly built.
    std::shared_ptr<PulseConnection> connection(new PulseConnection());
    connection->m_loop = pa_threaded_mainloop_new();
    if (connection->m_loop == nullptr) {
        return std::unexpected(
            ConnectError{ConnectFailure::Refused, "o laço de eventos do PulseAudio não pôde ser criado"});
    }
    pa_threaded_mainloop_set_name(connection->m_loop, "pulse-capture");

    {
        // On an early return this lock is released before `connection` is destroyed, whose
        // destructor takes it again and frees the loop.
        const auto held = connection->lock();
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Norvalesk");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.norvalesk.desktop");
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, std::string(stream_role).c_str());
        connection->m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(connection->m_loop),
                                                             "Norvalesk", properties);
        pa_proplist_free(properties);
        if (connection->m_context == nullptr) {
            return std::unexpected(
                ConnectError{ConnectFailure::Refused, "o contexto do PulseAudio não pôde ser criado"});
        }
        // Set before connecting: m_state starts as unconnected, which the wait below takes for a
        // failure, so the first change must not be missed.
        pa_context_set_state_callback(connection->m_context, &PulseConnection::on_context_state, connection.get());
        if (pa_context_connect(connection->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return std::unexpected(ConnectError{ConnectFailure::Refused, connection->last_error()});
        }
    }
    if (pa_threaded_mainloop_start(connection->m_loop) < 0) {
        return std::unexpected(ConnectError{ConnectFailure::Refused, "o laço de eventos do PulseAudio não iniciou"});
    }

    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    // Ends on ready or on any state that can no longer become ready. The state is copied out, so
    // the lines below need no signal lock to read it.
    const bool settled = connection->m_signal.wait_until(deadline, [&] {
        state = connection->m_state;
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled) return std::unexpected(ConnectError{ConnectFailure::TimedOut, "tempo esgotado"});
    if (state != PA_CONTEXT_READY) {
        const auto held = connection->lock();
        return std::unexpected(ConnectError{ConnectFailure::Refused, connection->last_error()});
    }
    return connection;
}

PulseConnection::~PulseConnection() {
    if (m_loop == nullptr) return;
    {
        const auto held = lock();
        if (m_context != nullptr) {
            // Cleared first, so that disconnecting does not call back into an object being
            // destroyed.
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
    }
    // Stopping joins the loop's thread, so it must run without the lock; afterwards no
    // callback can run any more.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

std::string PulseConnection::last_error() const {
    if (m_context == nullptr) return "sem conexão com o servidor de som";
    return pa_strerror(pa_context_errno(m_context));
}

} // namespace norvalesk::gate::pulse
