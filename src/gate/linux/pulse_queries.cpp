/*
 * Turns three asynchronous PulseAudio queries into blocking calls that give a value or a
 * QueryError. Each query keeps a Reply on its own stack and hands run a lambda that starts the
 * request. The library's callback fills the reply under its signal's lock, marks it finished and
 * notifies, and run then copies the value out. A source or sink the server does not know is a
 * success holding nothing, not an error.
 */
#include "gate/linux/pulse_queries.hpp"

namespace norvalesk::gate::pulse {

namespace {

// Shared between the waiting thread and the callback, which writes finished and value under
// signal's lock.
template<typename T>
struct Reply {
    Signal signal;
    bool finished = false;
    T value{};
};

// A missing list or key gives an empty string, because a std::string must not be built from a null
// pointer.
std::string property(const pa_proplist* properties, const char* key) {
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? value : "";
}

template<typename T, typename Start>
Query<T> run(PulseConnection& connection, Reply<T>& reply, Clock::time_point deadline, Start start) {
    const auto outcome = connection.run_operation(reply.signal, reply.finished, deadline, start);
    if (outcome == PulseConnection::Outcome::TimedOut) return std::unexpected(QueryError{true, "tempo esgotado"});
    if (outcome == PulseConnection::Outcome::NotStarted) {
        // The loop's lock is held while the text is read, so that work on the loop thread cannot
        // change the last error meanwhile.
        const auto held = connection.lock();
        return std::unexpected(QueryError{false, connection.last_error()});
    }
    const auto held = reply.signal.lock();
    return reply.value;
}

} // namespace

Query<ServerDefaults> query_defaults(PulseConnection& connection, Clock::time_point deadline) {
    Reply<ServerDefaults> reply;
    return run(connection, reply, deadline, [&](pa_context* context) {
        return pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* reply = static_cast<Reply<ServerDefaults>*>(data);
                {
                    const auto held = reply->signal.lock();
                    if (info != nullptr) {
                        // Either name is null when the server has no such default, and becomes an
                        // empty string. A null info leaves both empty too, and the query still
                        // succeeds.
                        reply->value.default_sink = info->default_sink_name ? info->default_sink_name : "";
                        reply->value.default_source = info->default_source_name ? info->default_source_name : "";
                    }
                    reply->finished = true;
                }
                reply->signal.notify();
            },
            &reply);
    });
}

Query<std::optional<SourceFacts>> query_source(PulseConnection& connection, const std::string& name,
                                               Clock::time_point deadline) {
    Reply<std::optional<SourceFacts>> reply;
    return run(connection, reply, deadline, [&](pa_context* context) {
        return pa_context_get_source_info_by_name(
            context, name.c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto* reply = static_cast<Reply<std::optional<SourceFacts>>*>(data);
                {
                    const auto held = reply->signal.lock();
                    // PulseAudio calls this with eol 0 for a match and then with a positive eol,
                    // or just once with a negative eol on an error such as an unknown name. A
                    // known source is therefore filled in first and finished second; for an
                    // unknown one only the finish happens and value stays empty.
                    if (eol == 0 && info != nullptr) {
                        SourceFacts facts;
                        facts.name = info->name ? info->name : "";
                        facts.device.name = info->description ? info->description : facts.name;
                        facts.device.vendor = property(info->proplist, PA_PROP_DEVICE_VENDOR_NAME);
                        facts.device.form_factor = property(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
                        facts.device.bus = property(info->proplist, PA_PROP_DEVICE_BUS);
                        facts.spec = info->sample_spec;
                        facts.channels = info->channel_map;
                        reply->value = std::move(facts);
                        return; // the end-of-list call follows and finishes the reply
                    }
                    reply->finished = true;
                }
                reply->signal.notify();
            },
            &reply);
    });
}

Query<std::optional<std::string>> query_monitor_of(PulseConnection& connection, const std::string& sink,
                                                   Clock::time_point deadline) {
    Reply<std::optional<std::string>> reply;
    return run(connection, reply, deadline, [&](pa_context* context) {
        return pa_context_get_sink_info_by_name(
            context, sink.c_str(),
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* reply = static_cast<Reply<std::optional<std::string>>*>(data);
                {
                    const auto held = reply->signal.lock();
                    if (eol == 0 && info != nullptr) {
                        // A sink without a monitor name leaves value empty, so the caller sees the
                        // same result as for an unknown sink.
                        if (info->monitor_source_name != nullptr) reply->value = std::string(info->monitor_source_name);
                        return;
                    }
                    reply->finished = true;
                }
                reply->signal.notify();
            },
            &reply);
    });
}

} // namespace norvalesk::gate::pulse
