/*
 * Translates between PulseAudio's sample formats and the capture formats, and builds the device
 * text and buffer settings that go with them. The functions keep no state.
 */
#include "gate/linux/pulse_format.hpp"

#include <pulse/def.h>

#include <cstdint>

namespace norvalesk::gate::pulse {

using capture::SampleFormat;

// Packed 24-bit samples and those held in 32 bits both become I24, so the result alone does not
// tell how many bytes a sample takes.
std::optional<SampleFormat> sample_format_of(pa_sample_format_t format) {
    switch (format) {
    case PA_SAMPLE_U8: return SampleFormat::U8;
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE: return SampleFormat::I16;
    case PA_SAMPLE_S24LE:
    case PA_SAMPLE_S24BE:
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE: return SampleFormat::I24;
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE: return SampleFormat::I32;
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE: return SampleFormat::F32;
    default: return std::nullopt;
    }
}

// Not a full inverse of sample_format_of: I24 has no case here and gives PA_SAMPLE_INVALID, so
// callers must test the result.
pa_sample_format_t native_format_of(SampleFormat format) {
    switch (format) {
    case SampleFormat::U8: return PA_SAMPLE_U8;
    case SampleFormat::I16: return PA_SAMPLE_S16NE;
    case SampleFormat::I32: return PA_SAMPLE_S32NE;
    case SampleFormat::F32: return PA_SAMPLE_FLOAT32NE;
    default: return PA_SAMPLE_INVALID;
    }
}

std::string describe_device(const DeviceFacts& facts) {
    std::string text = facts.name;
    if (!facts.vendor.empty()) text += " (" + facts.vendor + ")";
    if (!facts.form_factor.empty()) text += " [" + facts.form_factor + "]";
    if (!facts.bus.empty()) text += " via " + facts.bus;
    return text;
}

pa_buffer_attr record_buffer(const pa_sample_spec& spec) {
    pa_buffer_attr attr;
    // All bits set asks the server for its own default.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    // At 48000 Hz in stereo float, 20 ms is 960 frames of 8 bytes, so 7680 bytes.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20 * PA_USEC_PER_MSEC, &spec));
    return attr;
}

} // namespace norvalesk::gate::pulse
