/*
 * Stands in for a speech engine by describing each window instead of transcribing it: a running
 * number, the length in seconds and the level. The number is the only state kept between calls,
 * and it grows for silent and empty windows too.
 */
#include "gate/stand_in_engine.hpp"

#include "gate/finalize.hpp"
#include "support/audio/levels.hpp"
#include "support/text.hpp"

#include <string>

namespace norvalesk::gate::engine {

namespace {

namespace audio = support::audio;
using audio::silence_db;
using capture::one_decimal;

} // namespace

std::string_view StandInEngine::name() const { return "segmentador de energia (substituto local, descartável)"; }

std::string StandInEngine::transcribe_window(std::span<const float> samples, std::uint32_t sample_rate) {
    ++m_counter;
    // 8000 samples at 16000 Hz give 0.5 s; a rate of 0 gives 0 s instead of a division by zero.
    const float seconds =
        sample_rate == 0 ? 0.0F : static_cast<float>(samples.size()) / static_cast<float>(sample_rate);

    const float peak_db = audio::peak_dbfs(samples);
    const float rms_db = audio::level_dbfs(samples);

    // Silence is judged on the peak, while the number shown is the RMS level.
    const std::string level =
        peak_db <= silence_db ? std::string("silêncio") : concat("nível ", one_decimal(rms_db), " dBFS (RMS)");
    return concat("parcial ", std::to_string(m_counter), " · ", one_decimal(seconds), " s de áudio · ", level,
                  " (motor substituto; palavras são da entrada 1.4)");
}

} // namespace norvalesk::gate::engine
