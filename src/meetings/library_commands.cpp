#include "meetings/library_commands.hpp"

#include "support/text.hpp"

#include <iostream>
#include <system_error>

namespace norvalesk::meetings {

namespace {

constexpr std::string_view not_found_text = "reunião não encontrada";

// Only a file directly inside the audio folder is ever removed: a row naming a path elsewhere
// (or one that climbs out through a link or "..") loses its row but no file.
bool inside_audio_folder(const std::filesystem::path& file, const std::filesystem::path& audio_folder) {
    std::error_code error;
    auto folder = std::filesystem::canonical(audio_folder, error);
    if (error) return false;
    auto parent = std::filesystem::weakly_canonical(file.parent_path(), error);
    if (error) return false;
    auto name = file.filename();
    return parent == folder && !name.empty() && name != "." && name != "..";
}

Status delete_audio_file(const std::filesystem::path& file, const std::filesystem::path& audio_folder) {
    std::error_code error;
    auto status = std::filesystem::symlink_status(file, error);
    if (error || !std::filesystem::exists(status)) return {}; // a missing file is no failure
    if (!inside_audio_folder(file, audio_folder) ||
        !(std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status))) {
        std::cerr << "[meetings] áudio fora da pasta de gravações mantido: " << file.string() << '\n';
        return {};
    }
    // A link is removed itself, never what it points to.
    std::filesystem::remove(file, error);
    if (error) return failure(concat("registro apagado, mas o áudio não: ", error.message()));
    return {};
}

} // namespace

Result<std::vector<MeetingRecord>> meetings_list(MeetingsState& state) { return state.store()->list_meetings(); }

Result<MeetingDetail> meetings_get(MeetingsState& state, const std::string& meeting_id) {
    auto& store = *state.store();
    auto meeting = NV_TRY(store.get_meeting(meeting_id));
    if (!meeting) return failure(std::string(not_found_text));

    MeetingDetail detail;
    detail.meeting = std::move(*meeting);
    auto segments = store.get_segments(meeting_id);
    if (!segments) return failure(std::move(segments.error()));
    detail.segments = std::move(*segments);
    auto speakers = store.get_speakers(meeting_id);
    if (!speakers) return failure(std::move(speakers.error()));
    // A later pair for the same key replaces an earlier one.
    for (auto& speaker : *speakers)
        detail.speakers.insert_or_assign(std::move(speaker.speaker_key), std::move(speaker.display_name));
    auto minutes = store.get_minutes(meeting_id);
    if (!minutes) return failure(std::move(minutes.error()));
    detail.minutes = std::move(*minutes);
    return detail;
}

Status meetings_delete(MeetingsState& state, const std::string& meeting_id) {
    {
        auto slot = NV_TRY(state.lock_active());
        // Even a recorder that has already ended keeps its meeting until the slot is emptied.
        if (*slot && (*slot)->id == meeting_id)
            return failure(std::string("encerre a gravação antes de apagar a reunião"));
    } // the slot is released before the store is touched

    auto& store = *state.store();
    auto meeting = NV_TRY(store.get_meeting(meeting_id));
    NV_TRY_STATUS(store.delete_meeting(meeting_id));
    if (meeting) NV_TRY_STATUS(delete_audio_file(meeting->audio_path, state.audio_folder()));
    return {};
}

Result<MeetingRecord> meetings_set_case(MeetingsState& state, const std::string& meeting_id,
                                        const std::optional<std::string>& case_id) {
    auto& store = *state.store();
    NV_TRY_STATUS(store.set_case(meeting_id, case_id));
    auto meeting = NV_TRY(store.get_meeting(meeting_id));
    if (!meeting) return failure(std::string(not_found_text));
    return std::move(*meeting);
}

Result<MinutesRecord> meetings_save_minutes(MeetingsState& state, const std::string& meeting_id,
                                            const std::string& markdown, std::optional<bool> edited) {
    return state.store()->save_minutes(meeting_id, markdown,
                                       edited.value_or(false) ? MinutesAuthor::Edited : MinutesAuthor::Generated);
}

Status meetings_mark_ingested(MeetingsState& state, const std::string& meeting_id, const std::string& document_id) {
    return state.store()->set_ingested_document(meeting_id, document_id);
}

Status meetings_rename_speaker(MeetingsState& state, const std::string& meeting_id, const std::string& speaker_key,
                               const std::string& display_name) {
    return state.store()->upsert_speaker(meeting_id, speaker_key, display_name);
}

} // namespace norvalesk::meetings
