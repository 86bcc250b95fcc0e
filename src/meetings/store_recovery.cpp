#include "meetings/store.hpp"

#include "meetings/wav_repair.hpp"
#include "support/text.hpp"

#include <iostream>

namespace norvalesk::meetings {

Result<std::vector<RecoveredMeeting>> MeetingStore::recover_interrupted() {
    auto interrupted = NV_TRY(select_meetings(" WHERE status = 'recording'", std::nullopt, Rows::Some));

    std::vector<RecoveredMeeting> recovered;
    std::vector<std::string> left_alone;
    for (const auto& meeting : interrupted) {
        // The lock is not held while the file is read and written.
        auto repair = NV_TRY(wav::repair_interrupted(meeting.audio_path));
        // A damaged file must not stop every later start: its meeting is recovered with no
        // duration and the file stays as it was.
        if (repair.outcome == wav::RepairOutcome::NotWav || repair.outcome == wav::RepairOutcome::UnexpectedLayout)
            left_alone.push_back(concat(meeting.id, ": ", wav::describe(repair.outcome)));

        auto connection = NV_TRY(lock());
        const auto updated = connection->run("UPDATE meetings SET status = 'recovered', duration_ms = ?2, "
                                             "ended_at = COALESCE(ended_at, started_at) WHERE id = ?1",
                                             meeting.id, repair.duration_ms);
        if (!updated) return failure(concat("falha ao recuperar a reunião: ", updated.error()));
        recovered.push_back({meeting.id, repair.duration_ms});
    }

    for (const auto& line : left_alone) std::cerr << "[meetings] áudio da reunião interrompida deixado como estava: " << line << '\n';
    for (const auto& meeting : recovered)
        std::cerr << "[meetings] reunião interrompida recuperada: " << meeting.id << " (" << meeting.duration_ms
                  << " ms)\n";
    return recovered;
}

} // namespace norvalesk::meetings
