/*
 * Collects the float samples that a system-audio stream delivers and keeps the errors met on the
 * way. A stream callback hands each buffer to receive, which checks its format against the first
 * accepted one, puts the samples in interleaved order and appends them; the consumer empties the
 * store with take. Each shared field sits behind its own lock, and a lock that cannot be taken
 * reads as no value instead of stopping the capture.
 */
#include "gate/system_audio.hpp"

#include "support/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace norvalesk::gate::system_audio {

namespace {

// Writes only into an empty slot, so a later error cannot hide the first one. Behind a broken lock
// the text is dropped.
template<typename T>
void keep_first(support::Guarded<T>& slot, std::string text) {
    auto held = slot.lock("");
    if (!held || (*held)->has_value()) return;
    **held = std::move(text);
}

template<typename T>
T read_copy(support::Guarded<T>& slot) {
    auto held = slot.lock("");
    if (!held) return T{};
    return **held;
}

template<typename T>
void break_lock(support::Guarded<T>& slot) {
    // The exception unwinds while `held` is still alive, so the guard is released by a throw,
    // which is what breaks the lock.
    try {
        auto held = slot.lock("");
        throw std::runtime_error("breaking a stream sink lock");
    } catch (const std::runtime_error&) {
    }
}

} // namespace

std::string DeliveredFormat::text() const {
    return concat("lpcm f32, ", std::to_string(channels), " canais, ", interleaved ? "intercalado" : "planar", ", ",
                  std::to_string(sample_rate), " Hz");
}

std::uint32_t rate_from(double reported) {
    // NaN must be caught first: it compares false with everything and would reach the cast, which
    // is undefined for it. The upper test likewise keeps infinity and large values from the cast.
    // 44100.5 gives 44101.
    if (std::isnan(reported) || reported < 0) return 0;
    const double rounded = std::round(reported);
    if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(rounded);
}

std::vector<float> StreamSink::take() {
    auto held = m_samples.lock("");
    if (!held) return {};
    // The samples are swapped for an empty vector under one lock, so a buffer arriving meanwhile
    // lands either in this batch or in the next.
    return std::exchange(**held, {});
}

std::optional<std::string> StreamSink::read_error() const { return read_copy(m_read_error); }
std::optional<std::string> StreamSink::format_error() const { return read_copy(m_format_error); }
std::optional<std::string> StreamSink::stop_error() const { return read_copy(m_stop_error); }
std::optional<DeliveredFormat> StreamSink::format() const { return read_copy(m_format); }

void StreamSink::note_format_error(std::string text) { keep_first(m_format_error, std::move(text)); }
void StreamSink::note_read_error(std::string text) { keep_first(m_read_error, std::move(text)); }
void StreamSink::note_stop_error(std::string text) { keep_first(m_stop_error, std::move(text)); }

void StreamSink::break_samples_lock_for_testing() { break_lock(m_samples); }
void StreamSink::break_format_lock_for_testing() { break_lock(m_format); }

// Gives the reason to refuse the buffer, or nothing when it is accepted; `delivered` is meant for
// use only in the second case. A buffer refused by the checks before the lock never becomes the
// reference format.
std::optional<std::string> StreamSink::check_format(const std::optional<BufferDescription>& description,
                                                    DeliveredFormat& delivered) {
    if (!description) return "a amostra chegou sem descrição de formato";
    if (!description->is_float || description->bits_per_channel != 32) {
        return concat("o formato entregue não é PCM linear float de 32 bits (formato ", description->encoding, ", ",
                      std::to_string(description->bits_per_channel), " bits por canal)");
    }
    if (description->channels == 0) return "o formato entregue tem zero canais";
    delivered = DeliveredFormat{rate_from(description->sample_rate),
                                static_cast<std::uint16_t>(description->channels & 0xFFFFU),
                                description->interleaved};

    auto stored = m_format.lock("");
    if (!stored) return "estado do formato indisponível";
    if (!(*stored)->has_value()) {
        **stored = delivered;
        return std::nullopt;
    }
    // The reference stays as it was: after 48000 Hz a buffer at 44100 Hz is refused, and a later
    // one matching the first format is accepted again.
    if (***stored != delivered) {
        return concat("o formato mudou no meio da captura (antes ", (*stored)->value().text(), ", agora ",
                      delivered.text(), ")");
    }
    return std::nullopt;
}

void StreamSink::receive(const std::optional<BufferDescription>& description,
                         std::span<const std::span<const std::byte>> runs) {
    // Counted before the check, so buffers() includes refused and empty ones.
    m_buffers.fetch_add(1);
    DeliveredFormat delivered;
    // The format lock is released here, before any other lock is taken.
    if (auto problem = check_format(description, delivered)) {
        note_format_error(std::move(*problem));
        return;
    }

    std::vector<std::span<const std::byte>> usable;
    for (const auto& run : runs) {
        if (run.data() != nullptr && run.size() >= sizeof(float)) usable.push_back(run);
    }
    // The bytes may not be aligned for a float, so each sample is copied out instead of read
    // through a cast pointer.
    auto sample_at = [](std::span<const std::byte> run, std::size_t index) {
        float sample;
        std::memcpy(&sample, run.data() + index * sizeof(float), sizeof(float));
        return sample;
    };

    std::vector<float> result;
    if (delivered.interleaved) {
        std::size_t total = 0;
        // The division drops trailing bytes that do not fill a float: a run of 10 bytes counts as
        // 2 samples.
        for (const auto& run : usable) total += run.size() / sizeof(float);
        result.reserve(total);
        for (const auto& run : usable) {
            for (std::size_t i = 0; i < run.size() / sizeof(float); ++i) result.push_back(sample_at(run, i));
        }
    } else {
        // Planar: one sample of every run per frame, up to the shortest run.
        std::size_t frames = usable.empty() ? 0 : std::numeric_limits<std::size_t>::max();
        // The maximum is only a start for the minimum; with no usable run it would stay, hence the
        // 0 above. Runs of 3 and 2 samples give 2 frames, stored as first, second, first, second.
        for (const auto& run : usable) frames = std::min(frames, run.size() / sizeof(float));
        result.reserve(frames * usable.size());
        for (std::size_t f = 0; f < frames; ++f) {
            for (const auto& run : usable) result.push_back(sample_at(run, f));
        }
    }
    if (result.empty()) return;

    // The samples were put in order in a local vector, so this lock is held only for the append
    // and take waits little.
    auto samples = m_samples.lock("");
    if (!samples) return;
    (*samples)->insert((*samples)->end(), result.begin(), result.end());
}

// Stop errors are not part of this answer; they are read from the sink's stop_error.
std::optional<std::string> SystemAudioSession::error() const {
    if (!sink) return std::nullopt;
    if (auto text = sink->format_error()) return text;
    return sink->read_error();
}

std::optional<std::string> stop_capture(SystemAudioStream& stream) { return stream.stop(); }

} // namespace norvalesk::gate::system_audio
