#include "gate/stand_in_engine.hpp"

#include "support/text.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace norvalesk::gate::engine {

namespace {

constexpr float silence_db = -180.0F;

// One decimal with a dot whatever the process locale (GTK sets the user's).
std::string one_decimal(float value) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, written.ptr);
}

} // namespace

std::string_view StandInEngine::name() const { return "segmentador de energia (substituto local, descartável)"; }

std::string StandInEngine::transcribe_window(std::span<const float> samples, std::uint32_t sample_rate) {
    ++m_counter;
    const float seconds =
        sample_rate == 0 ? 0.0F : static_cast<float>(samples.size()) / static_cast<float>(sample_rate);

    float peak_db = silence_db;
    float rms_db = silence_db;
    if (!samples.empty()) {
        float peak = 0.0F;
        double sum_of_squares = 0.0;
        for (const float sample : samples) {
            if (!std::isnan(sample)) peak = std::fmax(peak, std::fabs(sample));
            sum_of_squares += static_cast<double>(sample) * static_cast<double>(sample);
        }
        const auto rms = static_cast<float>(std::sqrt(sum_of_squares / static_cast<double>(samples.size())));
        if (peak > 1e-9F) peak_db = 20.0F * std::log10(peak);
        if (rms > 1e-9F) rms_db = 20.0F * std::log10(rms);
    }

    // Silence is judged on the peak, while the number shown is the RMS level.
    const std::string level =
        peak_db <= silence_db ? std::string("silêncio") : concat("nível ", one_decimal(rms_db), " dBFS (RMS)");
    return concat("parcial ", std::to_string(m_counter), " · ", one_decimal(seconds), " s de áudio · ", level,
                  " (motor substituto; palavras são da entrada 1.4)");
}

} // namespace norvalesk::gate::engine
