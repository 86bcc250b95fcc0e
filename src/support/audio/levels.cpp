/*
 * Reduces blocks of float samples to decibels relative to an amplitude of 1.0. Peak and RMS both
 * end in dbfs, which sets the floor, and measure_levels combines them but treats NaN separately.
 */
#include "support/audio/levels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace norvalesk::support::audio {

namespace {

// In 64 bits, so a long block of quiet samples keeps its precision.
double mean_square(std::span<const float> samples) {
    // Needs at least one sample: an empty span would divide zero by zero.
    double sum = 0.0;
    for (const float sample : samples) sum += static_cast<double>(sample) * static_cast<double>(sample);
    return sum / static_cast<double>(samples.size());
}

} // namespace

// The cut-off meets the floor, since 20 × log10(1e-9) is -180; 0.5 gives about -6.
float dbfs(float amplitude) { return amplitude > 1e-9F ? 20.0F * std::log10(amplitude) : silence_db; }

float level_dbfs(std::span<const float> samples) {
    if (samples.empty()) return silence_db;
    return dbfs(static_cast<float>(std::sqrt(mean_square(samples))));
}

float peak_dbfs(std::span<const float> samples) {
    float peak = 0.0F;
    for (const float sample : samples)
        if (!std::isnan(sample)) peak = std::max(peak, std::fabs(sample));
    return dbfs(peak);
}

Levels measure_levels(std::span<const float> samples) {
    if (samples.empty()) return {};
    // Looked for here because level_dbfs turns a NaN into silence_db.
    const bool has_nan = std::ranges::any_of(samples, [](float sample) { return std::isnan(sample); });
    return {.peak_db = peak_dbfs(samples),
            .rms_db = has_nan ? std::numeric_limits<float>::quiet_NaN() : level_dbfs(samples)};
}

} // namespace norvalesk::support::audio
