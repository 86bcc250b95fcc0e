#pragma once

#include "gate/linux/pulse_connection.hpp"
#include "gate/linux/pulse_format.hpp"

#include <expected>
#include <optional>
#include <string>

namespace norvalesk::gate::pulse {

struct QueryError {
    bool timed_out = false;
    std::string text;
};

template<typename T>
using Query = std::expected<T, QueryError>;

struct ServerDefaults {
    std::string default_sink;
    std::string default_source;
};

struct SourceFacts {
    std::string name;
    DeviceFacts device;
    pa_sample_spec spec{};
    pa_channel_map channels{};
};

[[nodiscard]] Query<ServerDefaults> query_defaults(PulseConnection& connection, Clock::time_point deadline);
// Nothing when the server knows no source of that name.
[[nodiscard]] Query<std::optional<SourceFacts>> query_source(PulseConnection& connection, const std::string& name,
                                                             Clock::time_point deadline);
// The monitor source of a sink; nothing when the server knows no such sink.
[[nodiscard]] Query<std::optional<std::string>> query_monitor_of(PulseConnection& connection, const std::string& sink,
                                                                 Clock::time_point deadline);

} // namespace norvalesk::gate::pulse
