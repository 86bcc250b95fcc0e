/*
 * Checks recover_interrupted, which takes the meetings still marked "recording", measures their
 * audio files, repairs the WAV headers and marks the rows "recovered". The fixture puts a database
 * and the audio files in one temporary folder, and each test sets up rows and files before running
 * the recovery. Missing, empty and damaged audio count as zero duration, while a path that exists
 * but cannot be read makes the call fail.
 */
#include "meetings/store.hpp"

#include "meetings/wav_file.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace norvalesk::meetings {
namespace {

using Bytes = std::vector<unsigned char>;

// Both size fields of the header are zero, so the audio length can be learned only from the file's
// own size.
Bytes interrupted_recording(std::size_t audio) {
    auto header = wav::header_bytes(0, 0);
    Bytes file(header.begin(), header.end());
    file.resize(file.size() + audio, 0x3F);
    return file;
}

// The folder is declared before the store, so the store is destroyed first, while the folder still
// exists.
class RecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = MeetingStore::open(folder.path() / "meetings.db");
        ASSERT_TRUE(opened.has_value()) << opened.error();
        store = std::move(*opened);
    }

    // Passing nullopt leaves no file at all. The day is pasted after a "0", so the dates stay well
    // formed for up to nine meetings per test.
    std::filesystem::path add(const std::string& id, std::optional<Bytes> file, std::string status = "recording") {
        auto path = folder.path() / (id + ".wav");
        EXPECT_TRUE(store->create_meeting({id, "", "recorded", "2026-02-0" + std::to_string(++m_day) + "T09:00:00Z",
                                           path.string(), "", std::nullopt})
                        .has_value());
        if (status != "recording") {
            EXPECT_TRUE(store->set_status(id, status).has_value());
        }
        if (file) testing::write_bytes(path, *file);
        return path;
    }

    MeetingRecord meeting(const std::string& id) { return store->get_meeting(id).value().value(); }

    testing::TempFolder folder;
    std::unique_ptr<MeetingStore> store;

private:
    int m_day = 0;
};

TEST_F(RecoveryTest, EveryMeetingLeftRecordingBecomesRecoveredWithItsDuration) {
    // 384,000 bytes last one second, so the five extra bytes are far below a millisecond and the
    // result is 3000.
    const auto whole = add("whole", interrupted_recording(384'000 * 3 + 5));
    add("missing", std::nullopt);
    const auto empty = add("empty", Bytes{});
    const auto damaged = add("damaged", Bytes(500, 'q'));
    add("ended", interrupted_recording(384'000));
    // Ends the meeting with a duration of 0 and then puts it back to "recording": recovery must
    // keep this end time but take the duration, 1000, from the file.
    ASSERT_TRUE(store->finish_meeting("ended", "2026-02-05T10:00:00Z", 0, SystemAudio::Heard).has_value());
    ASSERT_TRUE(store->set_status("ended", "recording").has_value());
    add("done", interrupted_recording(384'000), "processing");

    auto recovered = store->recover_interrupted();
    ASSERT_TRUE(recovered.has_value()) << recovered.error();
    std::map<std::string, std::int64_t> durations;
    for (const auto& r : *recovered) durations[r.id] = r.duration_ms;
    EXPECT_EQ(durations, (std::map<std::string, std::int64_t>{
                             {"whole", 3000}, {"missing", 0}, {"empty", 0}, {"damaged", 0}, {"ended", 1000}}));

    for (const auto& [id, duration] : durations) {
        auto row = meeting(id);
        EXPECT_EQ(row.status, "recovered") << id;
        EXPECT_EQ(row.duration_ms, duration) << id;
        // Without an end time of its own, a recovered meeting ends at its start time.
        EXPECT_EQ(row.ended_at, id == "ended" ? "2026-02-05T10:00:00Z" : row.started_at) << id;
    }
    EXPECT_EQ(meeting("done").status, "processing");
    EXPECT_EQ(meeting("done").duration_ms, 0);

    auto repaired = testing::read_bytes(whole);
    // The first size leaves out the 8 bytes of the RIFF tag and its size field, the second the
    // whole 68-byte header.
    auto expected = wav::header_bytes(static_cast<std::uint32_t>(repaired.size() - 8),
                                      static_cast<std::uint32_t>(repaired.size() - 68));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), repaired.begin()));
    EXPECT_EQ(testing::read_bytes(empty).size(), 68u) << "completed as an empty recording";
    EXPECT_EQ(testing::read_bytes(damaged), Bytes(500, 'q'));

    // A second run finds nothing, since no row is "recording" any more.
    auto again = store->recover_interrupted();
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->empty());
}

TEST_F(RecoveryTest, AFileThatCannotBeReadStopsTheRepairAndKeepsItsMeetingRecording) {
    const auto path = add("unreadable", std::nullopt);
    std::filesystem::create_directory(path); // a folder where the recording should be
    auto recovered = store->recover_interrupted();
    ASSERT_FALSE(recovered.has_value());
    EXPECT_THAT(recovered.error(), ::testing::StartsWith("falha ao ler o áudio: "));
    EXPECT_EQ(meeting("unreadable").status, "recording");
}

} // namespace
} // namespace norvalesk::meetings
