#pragma once

#include "gate/linux/pulse_connection.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace norvalesk::gate::pulse {

struct RecordCallbacks {
    // Each fragment the server delivers; `data` is null for a hole (audio the server lost).
    std::function<void(const pa_sample_spec& spec, const void* data, std::size_t bytes)> on_data;
    // A fragment that could not be read.
    std::function<void(std::string text)> on_read_failure;
    // The server ended or broke the stream on its own.
    std::function<void(std::string text)> on_ended;
};

struct StartError {
    bool timed_out = false;
    std::string text;
};

// What happens when the stream's source disappears: the server moves the stream to another
// source, or ends it (for a monitor, where any other source would be the wrong audio).
enum class WhenSourceGoes { Follow, End };

// A record stream from one source, created corked. Callbacks run on the connection's loop
// thread; none runs once the stream is stopped or destroyed.
class RecordStream {
public:
    [[nodiscard]] static Result<std::unique_ptr<RecordStream>> create(std::shared_ptr<PulseConnection> connection,
                                                                      const std::string& name,
                                                                      const pa_sample_spec& spec,
                                                                      const pa_channel_map* channels,
                                                                      const std::string& source,
                                                                      WhenSourceGoes when_source_goes,
                                                                      RecordCallbacks callbacks);
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;
    ~RecordStream();

    // Waits until the server has set the stream up.
    [[nodiscard]] std::expected<void, StartError> wait_ready(Clock::time_point deadline);
    // Lets the audio flow.
    [[nodiscard]] std::expected<void, StartError> uncork(Clock::time_point deadline);
    // Corks and disconnects; the server's text when it refused the cork.
    [[nodiscard]] std::optional<std::string> stop(Clock::time_point deadline);

private:
    RecordStream(std::shared_ptr<PulseConnection> connection, RecordCallbacks callbacks)
        : m_connection(std::move(connection)), m_callbacks(std::move(callbacks)) {}
    static void on_state(pa_stream* stream, void* self);
    static void on_read(pa_stream* stream, std::size_t bytes, void* self);
    static void on_success(pa_stream* stream, int success, void* self);
    void disconnect();

    std::shared_ptr<PulseConnection> m_connection;
    RecordCallbacks m_callbacks;
    pa_stream* m_stream = nullptr;
    bool m_stopping = false; // under the loop's lock
    Signal m_signal;
    // Under m_signal's lock:
    pa_stream_state_t m_state = PA_STREAM_UNCONNECTED;
    bool m_cork_answered = false;
    bool m_cork_succeeded = false;
};

} // namespace norvalesk::gate::pulse
