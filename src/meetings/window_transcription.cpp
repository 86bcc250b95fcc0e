/*
 * Runs one window through the engine and turns whatever it throws into a report and empty text, so
 * callers handle a failed window like one without speech.
 */
#include "meetings/window_transcription.hpp"

#include "meetings/parakeet/parakeet_engine.hpp"

#include <exception>

namespace norvalesk::meetings {

std::string transcribe_or_empty(gate::engine::LocalTranscriber& engine, std::span<const float> samples,
                                std::uint32_t sample_rate) {
    try {
        return engine.transcribe_window(samples, sample_rate);
    } catch (const std::exception& error) {
        parakeet::report_window_failure(error.what());
    } catch (...) {
        parakeet::report_window_failure("exceção desconhecida");
    }
    return {};
}

} // namespace norvalesk::meetings
