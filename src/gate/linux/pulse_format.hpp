#pragma once

#include "gate/capture.hpp"

#include <pulse/def.h>
#include <pulse/sample.h>
#include <pulse/timeval.h>

#include <optional>
#include <string>

namespace norvalesk::gate::pulse {

// The capture format of a source's sample format, whatever its byte order (streams are
// always asked for this machine's order); nothing for the companded and invalid formats.
[[nodiscard]] std::optional<capture::SampleFormat> sample_format_of(pa_sample_format_t format);

// The sound server's native-order format for a capture format; PA_SAMPLE_INVALID when it has
// none.
[[nodiscard]] pa_sample_format_t native_format_of(capture::SampleFormat format);

// What a source's properties tell about its device.
struct DeviceFacts {
    std::string name;
    std::string vendor;
    std::string form_factor;
    std::string bus;
};

// "name (vendor) [form factor] via bus", each part only when known.
[[nodiscard]] std::string describe_device(const DeviceFacts& facts);

// The default input buffer: 20 ms of the given format, so a consumer that takes every
// 500 ms always finds fresh audio.
[[nodiscard]] pa_buffer_attr record_buffer(const pa_sample_spec& spec);

} // namespace norvalesk::gate::pulse
