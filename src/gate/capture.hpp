#pragma once

#include "gate/capture_sink.hpp"
#include "support/guarded_mutex.hpp"
#include "support/result.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::gate::capture {

// Sample formats an audio library can report for a device.
enum class SampleFormat { I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64, DsdU8, DsdU16, DsdU32 };

[[nodiscard]] std::string_view sample_format_text(SampleFormat format);
// Whether capture can open a device of this format (24-bit and DSD formats are refused).
[[nodiscard]] bool sample_format_accepted(SampleFormat format);

// One device sample to a 32-bit float: integers go to the nearest float and are then scaled
// by an exact power of two; unsigned ones have their top bit flipped first. Nothing is clipped.
[[nodiscard]] float to_f32(std::int8_t x);
[[nodiscard]] float to_f32(std::int16_t x);
[[nodiscard]] float to_f32(std::int32_t x);
[[nodiscard]] float to_f32(std::int64_t x);
[[nodiscard]] float to_f32(std::uint8_t x);
[[nodiscard]] float to_f32(std::uint16_t x);
[[nodiscard]] float to_f32(std::uint32_t x);
[[nodiscard]] float to_f32(std::uint64_t x);
[[nodiscard]] float to_f32(float x);
[[nodiscard]] float to_f32(double x);

// A delivered buffer of native-endian samples of type T (its size in bytes divided by the
// sample size, any trailing partial sample ignored) to 32-bit floats, in order.
template<typename T>
[[nodiscard]] std::vector<float> convert_buffer(std::span<const std::byte> bytes) {
    std::vector<float> out(bytes.size() / sizeof(T));
    for (std::size_t i = 0; i < out.size(); ++i) {
        T sample;
        std::memcpy(&sample, bytes.data() + i * sizeof(T), sizeof(T)); // buffers need not be aligned for T
        out[i] = to_f32(sample);
    }
    return out;
}

// What was opened.
struct CaptureInfo {
    std::string device;
    std::string sample_format;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
};

// A device's default input configuration.
struct InputConfig {
    SampleFormat format = SampleFormat::F32;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
};

// Called on the library's capture thread with every delivered buffer: all channels
// interleaved, samples in the configuration's format.
using DataCallback = std::function<void(std::span<const std::byte> buffer)>;
// Called with the library's text for each run-time error; capture goes on.
using ErrorCallback = std::function<void(std::string text)>;

// An input stream built by the audio library; destroying it closes it, and no callback runs
// after that.
class InputStream {
public:
    virtual ~InputStream() = default;
    [[nodiscard]] virtual Status start() = 0;
};

class InputDevice {
public:
    virtual ~InputDevice() = default;
    // The device name first, then what the platform reports: "(manufacturer)", "[type]",
    // " via connection".
    [[nodiscard]] virtual Result<std::string> description() = 0;
    [[nodiscard]] virtual Result<InputConfig> default_input_config() = 0;
    [[nodiscard]] virtual Result<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config,
                                                                                  DataCallback on_data,
                                                                                  ErrorCallback on_error) = 0;
};

// The audio library's default host.
class AudioHost {
public:
    virtual ~AudioHost() = default;
    // Nothing when there is no default input device.
    [[nodiscard]] virtual std::unique_ptr<InputDevice> default_input_device() = 0;
    // Ends the device messages, pointing at where to look on this platform.
    [[nodiscard]] virtual std::string_view platform_hint() const = 0;
};

// The first run-time error of a stream; later ones are dropped.
class ErrorSlot {
public:
    void note(std::string text);
    [[nodiscard]] std::optional<std::string> first() const;
    void break_lock_for_testing();

private:
    mutable support::Guarded<std::optional<std::string>> m_text;
};

// A running default-microphone capture.
class CaptureSession {
public:
    CaptureSession(CaptureInfo info, std::unique_ptr<InputStream> stream, std::shared_ptr<ErrorSlot> first_error);
    CaptureSession(CaptureSession&&) noexcept = default;
    CaptureSession& operator=(CaptureSession&&) noexcept = default;
    ~CaptureSession() = default;

    CaptureInfo info;

    // A copy of the first run-time error text; nothing when none, or behind a broken lock.
    [[nodiscard]] std::optional<std::string> error() const;

    // Closes the stream; samples delivered before stay in the sink.
    void stop() &&;

private:
    std::unique_ptr<InputStream> m_stream;
    std::shared_ptr<ErrorSlot> m_first_error;
};

// Builds the input stream whose data callback converts samples of type T and appends them
// to the sink.
template<typename T>
[[nodiscard]] Result<std::unique_ptr<InputStream>> stream_of(InputDevice& device, const InputConfig& config,
                                                             CaptureSink sink, ErrorCallback on_error) {
    DataCallback on_data = [sink = std::move(sink)](std::span<const std::byte> buffer) {
        sink.push_all(convert_buffer<T>(buffer));
    };
    return device.build_input_stream(config, std::move(on_data), std::move(on_error));
}

// Opens and starts the host's default input device with its own default configuration; the
// stream appends to the sink (through its own copy of the handle).
[[nodiscard]] Result<CaptureSession> open_microphone(AudioHost& host, CaptureSink sink);

// The same on this platform's sound server (defined by the platform library, gate/linux).
[[nodiscard]] Result<CaptureSession> open_microphone(CaptureSink sink);

} // namespace norvalesk::gate::capture
