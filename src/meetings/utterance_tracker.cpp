/*
 * Each block's louder side is compared with a threshold that rides above the noise floor. Loud
 * blocks open or extend the current utterance and count hits for each side; the others move the
 * floor and, after enough quiet, close the utterance. A block is judged by the floor that earlier
 * blocks left.
 */
#include "meetings/utterance_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace norvalesk::meetings::vad {

namespace {

constexpr float floor_margin_db = 8.0F;
constexpr float threshold_without_floor_db = -55.0F;
constexpr float floor_rise_per_block_db = 0.05F;
constexpr float silence_db = -180.0F;
constexpr float mixed_share = 0.3F;
constexpr std::uint64_t quiet_blocks_to_close = 3;

} // namespace

UtteranceChannel CurrentUtterance::channel() const {
    // Blocks loud on both sides are also in mic_hits and system_hits. With 10 loud blocks, 4
    // shared ones give Mixed, while exactly 3 do not.
    if (loud_blocks > 0 && static_cast<float>(both_hits) / static_cast<float>(loud_blocks) > mixed_share) {
        return UtteranceChannel::Mixed;
    }
    if (mic_hits < system_hits) return UtteranceChannel::System;
    return UtteranceChannel::Mic;
}

float UtteranceTracker::threshold() const {
    return m_floor_db ? *m_floor_db + floor_margin_db : threshold_without_floor_db;
}

std::optional<CurrentUtterance> UtteranceTracker::take_current() { return std::exchange(m_current, std::nullopt); }

void UtteranceTracker::move_floor(float level) {
    // Digital silence and NaN leave the floor alone; a floor of -180 would put the threshold at
    // -172, and faint noise would count as speech.
    if (!(level > silence_db)) return;
    if (!m_floor_db || level < *m_floor_db) {
        m_floor_db = level;
    } else {
        // The floor falls at once but rises slowly, so speech pauses do not lift it.
        m_floor_db = std::min(*m_floor_db + floor_rise_per_block_db, level);
    }
}

std::optional<Utterance> UtteranceTracker::push_levels(std::uint64_t t_ms, float mic_db, float system_db) {
    const float threshold = this->threshold();
    // A NaN side is ignored; if both are NaN the comparison below fails and the block counts as
    // quiet.
    const float level = std::isnan(mic_db) ? system_db : std::isnan(system_db) ? mic_db : std::max(mic_db, system_db);

    if (level > threshold) {
        if (!m_current) m_current = CurrentUtterance{.start_ms = t_ms};
        m_current->loud_blocks += 1;
        m_current->last_loud_end_ms = t_ms + m_block_ms;
        const bool mic_loud = mic_db > threshold;
        const bool system_loud = system_db > threshold;
        if (mic_loud && system_loud) {
            m_current->mic_hits += 1;
            m_current->system_hits += 1;
            m_current->both_hits += 1;
        } else if (mic_loud) {
            m_current->mic_hits += 1;
        } else if (system_loud) {
            m_current->system_hits += 1;
        }
        return std::nullopt;
    }

    move_floor(level);
    // With 100 ms blocks and the last loud one ending at 100, the quiet block starting at 300
    // closes it: 400 - 100 reaches 300.
    if (m_current && (t_ms + m_block_ms) - m_current->last_loud_end_ms >= quiet_blocks_to_close * m_block_ms) {
        const CurrentUtterance closed = *std::exchange(m_current, std::nullopt);
        return Utterance{closed.start_ms, closed.last_loud_end_ms, closed.channel()};
    }
    return std::nullopt;
}

} // namespace norvalesk::meetings::vad
