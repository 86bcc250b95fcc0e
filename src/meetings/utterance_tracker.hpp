#pragma once

#include <cstdint>
#include <optional>

namespace norvalesk::meetings::vad {

enum class UtteranceChannel { Mic = 0, System = 1, Mixed = 2 };

struct Utterance {
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    UtteranceChannel channel = UtteranceChannel::Mic;

    friend bool operator==(const Utterance&, const Utterance&) = default;
};

struct CurrentUtterance {
    std::uint64_t start_ms = 0;
    std::uint64_t last_loud_end_ms = 0;
    std::uint64_t mic_hits = 0;
    std::uint64_t system_hits = 0;
    std::uint64_t both_hits = 0;
    std::uint64_t loud_blocks = 0;

    // Mixed when more than 30 % of the loud blocks were loud on both sides, else the side that
    // was loud more often (ties go to the microphone).
    [[nodiscard]] UtteranceChannel channel() const;
};

// Cuts a recording's blocks into utterances by their levels against an adaptive noise floor,
// and says which side each came from. Pure: one tracker per recording, on its recorder thread.
class UtteranceTracker {
public:
    explicit UtteranceTracker(std::uint64_t block_ms) : m_block_ms(block_ms) {}

    // Feeds the block that starts at t_ms (never earlier than the previous one); gives the
    // utterance this block closed, if any.
    std::optional<Utterance> push_levels(std::uint64_t t_ms, float mic_db, float system_db);

    // The level a block must exceed to be loud, from the floor as it is now.
    [[nodiscard]] float threshold() const;

    [[nodiscard]] bool has_open_utterance() const { return m_current.has_value(); }
    [[nodiscard]] std::optional<float> floor_db() const { return m_floor_db; }

    // Takes the open utterance away whole (the floor stays), so the caller can close it itself.
    std::optional<CurrentUtterance> take_current();

private:
    void move_floor(float level);

    std::optional<CurrentUtterance> m_current;
    std::optional<float> m_floor_db;
    std::uint64_t m_block_ms;
};

} // namespace norvalesk::meetings::vad
