#pragma once

#include "support/json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace norvalesk::meetings {

// One row of the `meetings` table.
struct MeetingRecord {
    std::string id;
    std::string title;
    std::string origin;
    std::string status;
    std::string started_at;
    std::optional<std::string> ended_at;
    std::int64_t duration_ms = 0;
    std::string audio_path;
    std::string mic_device;
    std::optional<std::string> system_device;
    std::optional<std::string> case_id;
    std::optional<std::string> ingested_document_id;
    bool system_audio_missing = false;

    [[nodiscard]] OrderedJson to_json() const;
};

// One transcribed utterance.
struct SegmentRecord {
    std::int64_t id = 0;
    std::string meeting_id;
    std::int64_t t_start_ms = 0;
    std::int64_t t_end_ms = 0;
    std::string channel;
    std::string speaker_key;
    std::string text;
    bool uncertain = false;
    std::string engine;

    [[nodiscard]] OrderedJson to_json() const;
};

// One saved version of a meeting's minutes.
struct MinutesRecord {
    std::int64_t version = 0;
    std::string markdown;
    std::string created_at;
    bool edited = false;

    [[nodiscard]] OrderedJson to_json() const;
};

// The values of a new `meetings` row; its status is always "recording".
struct NewMeeting {
    std::string id;
    std::string title;
    std::string origin;
    std::string started_at;
    std::string audio_path;
    std::string mic_device;
    std::optional<std::string> system_device;
};

struct SpeakerName {
    std::string speaker_key;
    std::string display_name;
};

// What `meetings_get` answers: the meeting with its transcript, named speakers and minutes.
struct MeetingDetail {
    MeetingRecord meeting;
    std::vector<SegmentRecord> segments;
    std::map<std::string, std::string> speakers; // std::string orders by unsigned bytes
    std::optional<MinutesRecord> minutes;

    [[nodiscard]] OrderedJson to_json() const;
};

[[nodiscard]] OrderedJson to_json(const std::vector<MeetingRecord>& meetings);

} // namespace norvalesk::meetings
