/*
 * Opens the default microphone through the abstract audio host and turns its samples, in whichever
 * accepted format they come, into 32-bit floats. open_microphone asks the device for its own
 * configuration, build_for picks the matching sample type, and the stream then appends converted
 * buffers to the sink from the library's thread. Run-time errors travel apart from the samples:
 * the error callback writes the first one into an ErrorSlot, which the CaptureSession shares and
 * reports through error().
 */
#include "gate/capture.hpp"

#include "support/text.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace norvalesk::gate::capture {

std::string_view sample_format_text(SampleFormat format) {
    switch (format) {
    case SampleFormat::I8: return "i8";
    case SampleFormat::I16: return "i16";
    case SampleFormat::I24: return "i24";
    case SampleFormat::I32: return "i32";
    case SampleFormat::I64: return "i64";
    case SampleFormat::U8: return "u8";
    case SampleFormat::U16: return "u16";
    case SampleFormat::U24: return "u24";
    case SampleFormat::U32: return "u32";
    case SampleFormat::U64: return "u64";
    case SampleFormat::F32: return "f32";
    case SampleFormat::F64: return "f64";
    case SampleFormat::DsdU8: return "dsdu8";
    case SampleFormat::DsdU16: return "dsdu16";
    case SampleFormat::DsdU32: return "dsdu32";
    }
    return "?";
}

bool sample_format_accepted(SampleFormat format) {
    switch (format) {
    case SampleFormat::I24:
    case SampleFormat::U24:
    case SampleFormat::DsdU8:
    case SampleFormat::DsdU16:
    case SampleFormat::DsdU32: return false;
    // A format added to the enumeration is accepted here by default, so it also needs a case in
    // build_for or a place in the refused list above.
    default: return true;
    }
}

// Scaling by 1/128 maps -128 to -1.0 and 127 to 0.9921875.
float to_f32(std::int8_t x) { return static_cast<float>(x) * 0x1p-7F; }
float to_f32(std::int16_t x) { return static_cast<float>(x) * 0x1p-15F; }
// A float has 24 significant bits, so 2147483647 first rounds to 2^31 and comes out as exactly
// 1.0.
float to_f32(std::int32_t x) { return static_cast<float>(x) * 0x1p-31F; }
float to_f32(std::int64_t x) { return static_cast<float>(x) * 0x1p-63F; }
// Flipping the top bit moves the unsigned midpoint to zero: 128 becomes 0 and gives 0.0, while 0
// becomes -128 and gives -1.0.
float to_f32(std::uint8_t x) { return to_f32(std::bit_cast<std::int8_t>(static_cast<std::uint8_t>(x ^ 0x80U))); }
float to_f32(std::uint16_t x) { return to_f32(std::bit_cast<std::int16_t>(static_cast<std::uint16_t>(x ^ 0x8000U))); }
float to_f32(std::uint32_t x) { return to_f32(std::bit_cast<std::int32_t>(x ^ 0x8000'0000U)); }
float to_f32(std::uint64_t x) { return to_f32(std::bit_cast<std::int64_t>(x ^ 0x8000'0000'0000'0000ULL)); }
float to_f32(float x) { return x; }
float to_f32(double x) { return static_cast<float>(x); }

void ErrorSlot::note(std::string text) {
    auto slot = m_text.lock("");
    // Behind a broken lock the text is dropped, and an earlier text is never overwritten, so the
    // first error stays.
    if (!slot || (*slot)->has_value()) return;
    **slot = std::move(text);
}

std::optional<std::string> ErrorSlot::first() const {
    auto slot = m_text.lock("");
    if (!slot) return std::nullopt;
    return **slot;
}

void ErrorSlot::break_lock_for_testing() {
    try {
        auto held = m_text.lock("");
        // Thrown while the lock is held, so unwinding releases it during an exception, which is
        // what breaks it.
        throw std::runtime_error("breaking the error slot's lock");
    } catch (const std::runtime_error&) {
    }
}

CaptureSession::CaptureSession(CaptureInfo info, std::unique_ptr<InputStream> stream,
                               std::shared_ptr<ErrorSlot> first_error)
    : info(std::move(info)), m_stream(std::move(stream)), m_first_error(std::move(first_error)) {}

std::optional<std::string> CaptureSession::error() const {
    // stop() and moving from the session both leave this pointer null.
    if (!m_first_error) return std::nullopt;
    return m_first_error->first();
}

void CaptureSession::stop() && {
    // The stream is closed first, so no callback is still running when the rest is cleared.
    m_stream.reset();
    info = {};
    m_first_error.reset();
}

namespace {

// Turns the run-time format into the compile-time type that stream_of needs. Each case must name
// the type whose size and meaning match the format, because the buffer's bytes are copied into it
// as they are.
Result<std::unique_ptr<InputStream>> build_for(SampleFormat format, InputDevice& device, const InputConfig& config,
                                               CaptureSink sink, ErrorCallback on_error) {
    switch (format) {
    case SampleFormat::I8: return stream_of<std::int8_t>(device, config, std::move(sink), std::move(on_error));
    case SampleFormat::I16: return stream_of<std::int16_t>(device, config, std::move(sink), std::move(on_error));
    case SampleFormat::I32: return stream_of<std::int32_t>(device, config, std::move(sink), std::move(on_error));
    case SampleFormat::I64: return stream_of<std::int64_t>(device, config, std::move(sink), std::move(on_error));
    case SampleFormat::U8: return stream_of<std::uint8_t>(device, config, std::move(sink), std::move(on_error));
    case SampleFormat::U16: return stream_of<std::uint16_t>(device, config, std::move(sink), std::move(on_error));
    case SampleFormat::U32: return stream_of<std::uint32_t>(device, config, std::move(sink), std::move(on_error));
    case SampleFormat::U64: return stream_of<std::uint64_t>(device, config, std::move(sink), std::move(on_error));
    case SampleFormat::F32: return stream_of<float>(device, config, std::move(sink), std::move(on_error));
    case SampleFormat::F64: return stream_of<double>(device, config, std::move(sink), std::move(on_error));
    default: break;
    }
    return failure(concat("formato de amostra não suportado: ", sample_format_text(format)));
}

} // namespace

Result<CaptureSession> open_microphone(AudioHost& host, CaptureSink sink) {
    const std::string_view hint = host.platform_hint();
    std::unique_ptr<InputDevice> device = host.default_input_device();
    if (!device) return failure(concat("nenhum dispositivo de entrada padrão encontrado", hint));

    CaptureInfo info;
    // A device whose description cannot be read is still used, under a generic name.
    info.device = device->description().value_or("dispositivo de entrada padrão");

    auto config = device->default_input_config();
    if (!config) return failure(concat("formato de entrada indisponível: ", config.error(), hint));
    info.sample_format = std::string(sample_format_text(config->format));
    info.sample_rate = config->sample_rate;
    info.channels = config->channels;
    // Refused before anything is built, so nothing keeps running.
    if (!sample_format_accepted(config->format)) {
        return failure(concat("formato de amostra não suportado: ", info.sample_format));
    }

    auto first_error = std::make_shared<ErrorSlot>();
    // The callback owns a share of the slot, so the slot lives as long as either the stream or the
    // session needs it.
    ErrorCallback on_error = [first_error](std::string text) { first_error->note(std::move(text)); };
    auto stream = build_for(config->format, *device, *config, std::move(sink), std::move(on_error));
    if (!stream) return failure(concat("não foi possível abrir a entrada: ", stream.error(), hint));

    if (auto started = (*stream)->start(); !started) {
        // Returning here destroys the stream already built, which closes it.
        return failure(concat("não foi possível iniciar a captura: ", started.error(), hint));
    }
    return CaptureSession(std::move(info), std::move(*stream), std::move(first_error));
}

} // namespace norvalesk::gate::capture
