#pragma once

#include "meetings/meetings_state.hpp"
#include "meetings/records.hpp"
#include "support/result.hpp"

#include <optional>
#include <string>
#include <vector>

namespace norvalesk::meetings {

// The commands that read and edit the meetings library. Text arguments reach the library
// unchanged: nothing is trimmed or checked here.

// Every meeting, newest start first.
[[nodiscard]] Result<std::vector<MeetingRecord>> meetings_list(MeetingsState& state);

// "reunião não encontrada" when no row has the id. Each part is read under its own lock, so a
// recorder may add segments in between.
[[nodiscard]] Result<MeetingDetail> meetings_get(MeetingsState& state, const std::string& meeting_id);

// Refused while the recorder slot holds the meeting; then the row (its segments, speakers
// and minutes with it), then its WAV file when that lies inside the audio folder.
[[nodiscard]] Status meetings_delete(MeetingsState& state, const std::string& meeting_id);

// A missing case id clears the case.
[[nodiscard]] Result<MeetingRecord> meetings_set_case(MeetingsState& state, const std::string& meeting_id,
                                                      const std::optional<std::string>& case_id);

// A missing `edited` is false.
[[nodiscard]] Result<MinutesRecord> meetings_save_minutes(MeetingsState& state, const std::string& meeting_id,
                                                          const std::string& markdown, std::optional<bool> edited);

[[nodiscard]] Status meetings_mark_ingested(MeetingsState& state, const std::string& meeting_id,
                                            const std::string& document_id);

[[nodiscard]] Status meetings_rename_speaker(MeetingsState& state, const std::string& meeting_id,
                                             const std::string& speaker_key, const std::string& display_name);

} // namespace norvalesk::meetings
