#pragma once

#include "meetings/records.hpp"
#include "meetings/sqlite_connection.hpp"
#include "support/guarded_mutex.hpp"
#include "support/result.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::meetings {

// Whether the other side's audio was captured until the meeting ended.
enum class SystemAudio { Heard, Missing };
// Whether a segment's speaker is known or only the likelier of two.
enum class Attribution { Sure, Uncertain };
// Who wrote a version of the minutes.
enum class MinutesAuthor { Generated, Edited };

// A meeting that start-up found still "recording" and marked "recovered".
struct RecoveredMeeting {
    std::string id;
    std::int64_t duration_ms = 0;
};

// The meetings library: one SQLite connection shared by the commands and the recorder
// threads, each operation holding the connection's lock for its own statements only.
class MeetingStore {
public:
    // Opens (creating when missing) the database and creates the schema.
    [[nodiscard]] static Result<std::unique_ptr<MeetingStore>> open(const std::filesystem::path& database);

    // The guarded connection; "a biblioteca de reuniões está indisponível" once a holder threw.
    [[nodiscard]] Result<support::Guarded<SqliteConnection>::Access> lock();

    [[nodiscard]] Status create_meeting(const NewMeeting& meeting);
    [[nodiscard]] Status set_devices(std::string_view id, std::string_view mic_device,
                                     const std::optional<std::string>& system_device);
    [[nodiscard]] Status finish_meeting(std::string_view id, std::string_view ended_at, std::int64_t duration_ms,
                                        SystemAudio system_audio);
    [[nodiscard]] Status set_status(std::string_view id, std::string_view status);
    [[nodiscard]] Status set_case(std::string_view id, const std::optional<std::string>& case_id);
    [[nodiscard]] Status set_ingested_document(std::string_view id, std::string_view document_id);
    [[nodiscard]] Status delete_meeting(std::string_view id);
    [[nodiscard]] Result<std::optional<MeetingRecord>> get_meeting(std::string_view id);
    // Newest start first.
    [[nodiscard]] Result<std::vector<MeetingRecord>> list_meetings();

    // The new row's id.
    [[nodiscard]] Result<std::int64_t> insert_segment(std::string_view meeting_id, std::int64_t t_start_ms,
                                                      std::int64_t t_end_ms, std::string_view channel,
                                                      std::string_view speaker_key, std::string_view text,
                                                      Attribution attribution, std::string_view engine);
    // By start time, then insertion order.
    [[nodiscard]] Result<std::vector<SegmentRecord>> get_segments(std::string_view meeting_id);
    // In no defined order.
    [[nodiscard]] Result<std::vector<SpeakerName>> get_speakers(std::string_view meeting_id);
    [[nodiscard]] Status upsert_speaker(std::string_view meeting_id, std::string_view speaker_key,
                                        std::string_view display_name);

    // The canonical version, or none.
    [[nodiscard]] Result<std::optional<MinutesRecord>> get_minutes(std::string_view meeting_id);
    // Adds the next version as the only canonical one; a "processing" meeting becomes "ready".
    [[nodiscard]] Result<MinutesRecord> save_minutes(std::string_view meeting_id, std::string_view markdown,
                                                     MinutesAuthor author);

    // Marks every meeting left "recording" by an earlier process "recovered", repairing its
    // WAV header from what reached the disk. Run once at start-up.
    [[nodiscard]] Result<std::vector<RecoveredMeeting>> recover_interrupted();

private:
    explicit MeetingStore(SqliteConnection connection) : m_connection(std::move(connection)) {}

    enum class Rows { Some, WholeTable };
    [[nodiscard]] Result<std::vector<MeetingRecord>> select_meetings(std::string_view tail,
                                                                     std::optional<std::string_view> id, Rows rows);

    support::Guarded<SqliteConnection> m_connection;
};

namespace store {

inline constexpr std::string_view unavailable_text = "a biblioteca de reuniões está indisponível";

// The 13 columns that every SELECT of meetings reads, in `MeetingRecord` order.
inline constexpr std::string_view meeting_columns =
    "id, title, origin, status, started_at, ended_at, duration_ms, audio_path, mic_device, system_device, case_id, "
    "ingested_document_id, system_audio_missing";

[[nodiscard]] Result<MeetingRecord> map_meeting(const SqliteStatement& row);

} // namespace store

} // namespace norvalesk::meetings
