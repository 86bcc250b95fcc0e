#pragma once

#include "support/guarded_mutex.hpp"
#include "support/result.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace norvalesk::gate::system_audio {

// What the system-audio stream is asked for.
inline constexpr std::uint32_t requested_rate = 48000;
inline constexpr std::uint16_t requested_channels = 2;

// The format of the buffers a capture receives.
struct DeliveredFormat {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    bool interleaved = true;

    // "lpcm f32, 2 canais, intercalado, 48000 Hz"
    [[nodiscard]] std::string text() const;
    friend bool operator==(const DeliveredFormat&, const DeliveredFormat&) = default;
};

// A rate as the sound server reports it, to whole frames per second: rounded half away from
// zero, negative or NaN as 0, beyond the 32-bit range as its maximum.
[[nodiscard]] std::uint32_t rate_from(double reported);

// What the sound server says about one delivered buffer.
struct BufferDescription {
    std::string encoding;       // the server's name of the sample encoding, for messages
    bool is_float = false;      // float samples in this machine's byte order
    unsigned bits_per_channel = 0;
    double sample_rate = 0;
    std::uint32_t channels = 0;
    bool interleaved = true;
};

// State shared by the stream's callbacks and the consumer. Each optional text keeps the first
// value written; every field has its own lock, and no operation holds two.
class StreamSink {
public:
    // Everything gathered so far, leaving it empty; nothing behind a broken lock.
    [[nodiscard]] std::vector<float> take();
    [[nodiscard]] std::optional<std::string> read_error() const;
    [[nodiscard]] std::optional<std::string> format_error() const;
    [[nodiscard]] std::optional<std::string> stop_error() const;
    // The format of the first accepted buffer; a broken lock reads as none.
    [[nodiscard]] std::optional<DeliveredFormat> format() const;
    [[nodiscard]] std::uint64_t buffers() const { return m_buffers.load(); }

    void note_format_error(std::string text);
    void note_read_error(std::string text);
    void note_stop_error(std::string text);

    // One delivered buffer: `description` is nothing when it came without one; `runs` are its
    // data areas (one interleaved area, or one per channel when planar). It is counted, checked
    // against the first accepted format, and either all its samples are appended or none.
    void receive(const std::optional<BufferDescription>& description, std::span<const std::span<const std::byte>> runs);

    // For tests: leaves the samples lock broken, as a holder that threw would.
    void break_samples_lock_for_testing();
    void break_format_lock_for_testing();

private:
    [[nodiscard]] std::optional<std::string> check_format(const std::optional<BufferDescription>& description,
                                                          DeliveredFormat& delivered);

    support::Guarded<std::vector<float>> m_samples;
    mutable support::Guarded<std::optional<std::string>> m_stop_error;
    mutable support::Guarded<std::optional<std::string>> m_read_error;
    mutable support::Guarded<std::optional<DeliveredFormat>> m_format;
    mutable support::Guarded<std::optional<std::string>> m_format_error;
    std::atomic<std::uint64_t> m_buffers = 0;
};

// The running platform stream; destroying it releases it.
class SystemAudioStream {
public:
    virtual ~SystemAudioStream() = default;
    // Stops the capture, waiting a bounded time; the server's error text, if it gave one.
    [[nodiscard]] virtual std::optional<std::string> stop() = 0;
};

// A running system-audio capture.
struct SystemAudioSession {
    std::unique_ptr<SystemAudioStream> stream;
    std::shared_ptr<StreamSink> sink;

    // The format error when set, else the read error when set, else nothing.
    [[nodiscard]] std::optional<std::string> error() const;
};

// Captures what this machine plays, asked as 48000 Hz two-channel float (defined by the
// platform library, gate/linux). Blocks up to 20 s per step.
[[nodiscard]] Result<SystemAudioSession> build_stream();

// Ends the capture; releases nothing. A clean stop or no answer in 20 s gives nothing.
[[nodiscard]] std::optional<std::string> stop_capture(SystemAudioStream& stream);

} // namespace norvalesk::gate::system_audio
