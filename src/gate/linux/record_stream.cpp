/*
 * Wraps one PulseAudio record stream in blocking calls with deadlines: create connects it corked,
 * wait_ready waits for READY, uncork starts the audio, and stop corks and disconnects. PulseAudio
 * calls the static functions on the loop thread. They note states and cork answers under
 * m_signal's lock and wake the waiting caller, or pass audio and errors on to the RecordCallbacks.
 * Code that holds both locks takes the loop's lock before m_signal's.
 */
#include "gate/linux/record_stream.hpp"

#include "gate/linux/pulse_format.hpp"
#include "support/text.hpp"

namespace norvalesk::gate::pulse {

Result<std::unique_ptr<RecordStream>> RecordStream::create(std::shared_ptr<PulseConnection> connection,
                                                           const std::string& name, const pa_sample_spec& spec,
                                                           const pa_channel_map* channels, const std::string& source,
                                                           WhenSourceGoes when_source_goes, RecordCallbacks callbacks) {
    // Declared before held, so an early return releases the lock first and the destructor then
    // takes it itself.
    std::unique_ptr<RecordStream> stream(new RecordStream(std::move(connection), std::move(callbacks)));
    const auto held = stream->m_connection->lock();
    stream->m_stream = pa_stream_new(stream->m_connection->context(), name.c_str(), &spec, channels);
    if (stream->m_stream == nullptr) return failure(stream->m_connection->last_error());
    // Both callbacks go in before the connect, which already moves the stream to CREATING.
    // Otherwise m_state could still be UNCONNECTED, which wait_ready takes for a failure.
    pa_stream_set_state_callback(stream->m_stream, &RecordStream::on_state, stream.get());
    pa_stream_set_read_callback(stream->m_stream, &RecordStream::on_read, stream.get());
    const pa_buffer_attr attr = record_buffer(spec);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (when_source_goes == WhenSourceGoes::End) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream->m_stream, source.c_str(), &attr, flags) < 0) {
        return failure(stream->m_connection->last_error());
    }
    return stream;
}

RecordStream::~RecordStream() {
    const auto held = m_connection->lock();
    disconnect();
}

// Needs the loop's lock. The callbacks are cleared before the disconnect so that our own
// TERMINATED does not reach on_ended. A second call does nothing, so the destructor may follow
// stop().
void RecordStream::disconnect() {
    if (m_stream == nullptr) return;
    m_stopping = true;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))) pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void RecordStream::on_state(pa_stream* stream, void* self) {
    auto* me = static_cast<RecordStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    {
        const auto held = me->m_signal.lock();
        me->m_state = state;
    }
    me->m_signal.notify();
    // The waiter is woken before this point, so wait_ready learns of a failure even when on_ended
    // is empty or throws. A stream that fails during setup is reported both ways.
    if (me->m_stopping || !me->m_callbacks.on_ended) return;
    try {
        if (state == PA_STREAM_FAILED) {
            me->m_callbacks.on_ended(pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
        } else if (state == PA_STREAM_TERMINATED) {
            me->m_callbacks.on_ended("o servidor de som encerrou o fluxo");
        }
    } catch (...) {
        // Nothing may unwind into the sound server's library.
    }
}

void RecordStream::on_read(pa_stream* stream, std::size_t, void* self) {
    auto* me = static_cast<RecordStream*>(self);
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
    // One call may stand for several fragments, so the buffer is emptied here. Each peek needs its
    // drop before the next fragment can be read.
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            try {
                if (me->m_callbacks.on_read_failure) {
                    me->m_callbacks.on_read_failure(pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
                }
            } catch (...) {
            }
            return;
        }
        // Zero bytes means the buffer is empty and there is nothing to drop. A hole has null data
        // but a nonzero size, so it goes to on_data and is dropped like any other fragment.
        if (bytes == 0) return;
        try {
            if (me->m_callbacks.on_data && spec != nullptr) me->m_callbacks.on_data(*spec, data, bytes);
        } catch (...) {
            // A sink whose append threw has marked its lock broken; the audio is dropped.
        }
        pa_stream_drop(stream);
    }
}

void RecordStream::on_success(pa_stream*, int success, void* self) {
    auto* me = static_cast<RecordStream*>(self);
    {
        const auto held = me->m_signal.lock();
        me->m_cork_answered = true;
        me->m_cork_succeeded = success != 0;
    }
    me->m_signal.notify();
}

std::expected<void, StartError> RecordStream::wait_ready(Clock::time_point deadline) {
    pa_stream_state_t state = PA_STREAM_UNCONNECTED;
    // Ends on READY or on a state that can no longer lead there. The state is copied out so that
    // the test below uses the value that ended the wait, not one written later.
    const bool settled = m_signal.wait_until(deadline, [&] {
        state = m_state;
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled) return std::unexpected(StartError{true, "tempo esgotado"});
    if (state != PA_STREAM_READY) {
        const auto held = m_connection->lock();
        return std::unexpected(StartError{false, m_connection->last_error()});
    }
    return {};
}

std::expected<void, StartError> RecordStream::uncork(Clock::time_point deadline) {
    {
        const auto held = m_signal.lock();
        // Clears the answer to an earlier cork request, which would otherwise count as the answer
        // to this one.
        m_cork_answered = false;
    }
    const auto outcome = m_connection->run_operation(m_signal, m_cork_answered, deadline, [&](pa_context*) {
        return pa_stream_cork(m_stream, 0, &RecordStream::on_success, this);
    });
    if (outcome == PulseConnection::Outcome::TimedOut) return std::unexpected(StartError{true, "tempo esgotado"});
    const auto held = m_connection->lock();
    const auto signal_held = m_signal.lock();
    if (outcome == PulseConnection::Outcome::NotStarted || !m_cork_succeeded) {
        return std::unexpected(StartError{false, m_connection->last_error()});
    }
    return {};
}

std::optional<std::string> RecordStream::stop(Clock::time_point deadline) {
    {
        const auto held = m_connection->lock();
        if (m_stream == nullptr) return std::nullopt;
        // Set before the cork, so that a stream ending during the wait is not passed to on_ended
        // as the server's doing.
        m_stopping = true;
    }
    {
        const auto held = m_signal.lock();
        m_cork_answered = false;
    }
    const auto outcome = m_connection->run_operation(m_signal, m_cork_answered, deadline, [&](pa_context*) {
        return pa_stream_cork(m_stream, 1, &RecordStream::on_success, this);
    });
    const auto held = m_connection->lock();
    std::optional<std::string> refused;
    {
        const auto signal_held = m_signal.lock();
        // A "no" or a request that never started gives the server's text, read before disconnect()
        // can change it. A timeout gives no text, and the stream is disconnected all the same.
        const bool answered_no = outcome == PulseConnection::Outcome::Finished && !m_cork_succeeded;
        if (answered_no || outcome == PulseConnection::Outcome::NotStarted) refused = m_connection->last_error();
    }
    disconnect();
    return refused;
}

} // namespace norvalesk::gate::pulse
