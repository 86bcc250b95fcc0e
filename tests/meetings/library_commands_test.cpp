/*
 * Runs the library commands against a store opened in a temporary folder and checks both their
 * answers and what is left on disk. A fixture pairs each meeting row with a recording file, so a
 * test can tell whether the row, the file or both survived a deletion. The commands share one
 * state object holding the store, the audio folder and the slot of the active meeting; a test that
 * takes the slot has to release it before calling a command that needs it. Error texts are
 * compared literally or by prefix, because callers receive them as they stand.
 */
#include "meetings/library_commands.hpp"

#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace norvalesk::meetings {
namespace {

using ::testing::StartsWith;

// Each test gets a new folder, database and state, so ids such as "m" can be reused between tests
// without colliding.
class LibraryCommandsTest : public ::testing::Test {
protected:
    // The audio folder is made first because the tests write recordings straight into it. The
    // store is checked before it is dereferenced, and a fatal failure here keeps the test body
    // from running with an empty state.
    void SetUp() override {
        std::filesystem::create_directories(audio_folder);
        auto store = MeetingStore::open(folder.path() / "meetings.db");
        ASSERT_TRUE(store.has_value()) << store.error();
        state = std::make_unique<MeetingsState>(audio_folder, std::shared_ptr<MeetingStore>(std::move(*store)),
                                                ModelManager::open(folder.path() / "models"));
    }

    MeetingStore& store() { return *state->store(); }

    // A meeting with its recording in the audio folder, unless another path is given.
    std::filesystem::path add(const std::string& id, std::optional<std::filesystem::path> audio = std::nullopt) {
        // With no path given, add("m") records and writes "m.wav" in the audio folder. A given
        // path is used unchanged, even when it lies outside that folder.
        auto path = audio.value_or(audio_folder / (id + ".wav"));
        // EXPECT is used because this helper returns a value, and the ASSERT macros compile only
        // in functions that return void.
        EXPECT_TRUE(store().create_meeting({id, "t", "recorded", "2026-01-01T00:00:00Z", path.string(), "", {}}).has_value());
        testing::write_bytes(path, {'w'});
        return path;
    }

    // Puts a meeting into the active slot without starting a recorder. The slot lock is a local,
    // so it is released on return and the command called next can take it.
    void hold_in_slot(const std::string& id, bool finished) {
        auto slot = state->lock_active();
        ASSERT_TRUE(slot.has_value());
        auto active = std::make_shared<ActiveMeeting>();
        active->id = id;
        // The flag tells whether the recorder has ended. It is set before the meeting becomes
        // visible in the slot.
        active->finished->store(finished);
        **slot = active;
    }

    // Declaration order matters: audio_folder is initialised from folder, so folder must come
    // first. The state comes last and is therefore destroyed first, closing its use of the
    // database before the folder object goes away.
    testing::TempFolder folder;
    std::filesystem::path audio_folder = folder.path() / "meetings" / "audio";
    std::unique_ptr<MeetingsState> state;
};

TEST_F(LibraryCommandsTest, GetJoinsTheMeetingWithItsSortedSpeakersAndCanonicalMinutes) {
    add("m");
    // A meeting with nothing attached still answers every part: an empty object for speakers, null
    // for minutes and an empty array for segments.
    auto bare = meetings_get(*state, "m");
    ASSERT_TRUE(bare.has_value()) << bare.error();
    auto bare_json = bare->to_json();
    EXPECT_EQ(dump_compact(bare_json["speakers"]), "{}");
    EXPECT_TRUE(bare_json["minutes"].is_null());
    EXPECT_EQ(dump_compact(bare_json["segments"]), "[]");

    // The later segment (900 to 1000 ms) goes in before the earlier one (100 to 400 ms), so
    // insertion order would fail the checks on segments 0 and 1 below.
    ASSERT_TRUE(store().insert_segment("m", 900, 1000, "system", "remoto", "segundo", Attribution::Sure, "e").has_value());
    ASSERT_TRUE(store().insert_segment("m", 100, 400, "mic", "eu", "primeiro", Attribution::Sure, "e").has_value());
    // Named out of order, with a key that sorts after ASCII by its bytes.
    for (auto [key, name] : {std::pair{"remoto", "Bruno"}, {"ábaco", "Á"}, {"eu", "Ana"}, {"Zeta", "Z"}})
        ASSERT_TRUE(meetings_rename_speaker(*state, "m", key, name).has_value());
    // Saving twice makes the second text version 2, which is the one meetings_get has to return.
    ASSERT_TRUE(meetings_save_minutes(*state, "m", "v1", std::nullopt).has_value());
    ASSERT_TRUE(meetings_save_minutes(*state, "m", "v2", true).has_value());

    auto detail = meetings_get(*state, "m");
    ASSERT_TRUE(detail.has_value());
    auto json = detail->to_json();
    std::vector<std::string> keys;
    // The keys are collected in iteration order, which pins the order of the parts in the output.
    // Alphabetical order would put "minutes" before "segments".
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"meeting", "segments", "speakers", "minutes"}));
    EXPECT_EQ(json["meeting"]["id"], "m");
    EXPECT_EQ(json["segments"][0]["text"], "primeiro");
    EXPECT_EQ(json["segments"][1]["text"], "segundo");
    // Keys sort by byte value: "Z" is 0x5A, "e" 0x65, "r" 0x72, and "á" begins with 0xC3 in UTF-8,
    // so it comes last. A language-aware sort would place it first.
    EXPECT_EQ(dump_compact(json["speakers"]), R"({"Zeta":"Z","eu":"Ana","remoto":"Bruno","ábaco":"Á"})");
    EXPECT_EQ(json["minutes"]["version"], 2);
    EXPECT_EQ(json["minutes"]["markdown"], "v2");

    auto unknown = meetings_get(*state, "ghost");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), "reunião não encontrada");
}

TEST_F(LibraryCommandsTest, ListAnswersNewestStartFirst) {
    // Rows are created in the order b, a, c, while their starts run March 2026 (a), February 2026
    // (b), January 2025 (c). The audio path is never touched here, so no file is written.
    for (auto [id, started] : {std::pair{"b", "2026-02-01T00:00:00Z"}, {"a", "2026-03-01T00:00:00Z"},
                               {"c", "2025-01-01T00:00:00Z"}})
        ASSERT_TRUE(store().create_meeting({id, "", "recorded", started, "/x.wav", "", {}}).has_value());
    auto listed = meetings_list(*state);
    ASSERT_TRUE(listed.has_value());
    auto json = to_json(*listed);
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0]["id"], "a");
    EXPECT_EQ(json[1]["id"], "b");
    EXPECT_EQ(json[2]["id"], "c");
}

TEST_F(LibraryCommandsTest, DeleteIsRefusedForTheMeetingInTheSlotEvenAfterItsRecorderEnded) {
    const auto held = add("held");
    const auto other = add("other");
    // Both values of the flag must give the same refusal: holding the slot is what blocks the
    // deletion, not whether the recorder is still running.
    for (bool finished : {false, true}) {
        hold_in_slot("held", finished);
        auto refused = meetings_delete(*state, "held");
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "encerre a gravação antes de apagar a reunião");
        // A refusal has to come before any change, so the recording and its row are both still
        // there.
        EXPECT_TRUE(std::filesystem::exists(held));
        EXPECT_TRUE(store().get_meeting("held").value().has_value());
    }
    ASSERT_TRUE(meetings_delete(*state, "other").has_value()) << "another meeting can go meanwhile";
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_FALSE(store().get_meeting("other").value().has_value());

    {
        // The inner scope releases the lock before the deletion below, which takes the same slot.
        auto slot = state->lock_active(); // emptied, as the next stop or start does
        **slot = nullptr;
    }
    EXPECT_TRUE(meetings_delete(*state, "held").has_value());
    EXPECT_FALSE(std::filesystem::exists(held));
}

TEST_F(LibraryCommandsTest, DeleteRemovesOnlyAFileInsideTheAudioFolder) {
    const auto outside = folder.path() / "precious.txt";
    const auto gone_already = audio_folder / "gone.wav";
    add("gone", gone_already);
    // add() wrote the file, so it is removed again to leave a row whose recording is already
    // missing. That must not make the deletion fail.
    std::filesystem::remove(gone_already);
    add("outside", outside);
    // This path begins with the audio folder as text but resolves to its parent, so comparing
    // prefixes without resolving ".." would wrongly delete the file.
    add("climbing", audio_folder / ".." / "climb.wav");
    const auto link_target = folder.path() / "target.wav";
    testing::write_bytes(link_target, {'t'});
    // The row is created directly because add() would write a regular file at the path where the
    // symlink has to go.
    ASSERT_TRUE(store().create_meeting({"link", "", "recorded", "2026-01-01T00:00:00Z",
                                        (audio_folder / "link.wav").string(), "", {}})
                    .has_value());
    std::filesystem::create_symlink(link_target, audio_folder / "link.wav");

    // Every one of these deletions succeeds, including the id that has no row: deleting an unknown
    // meeting is not an error. A recording outside the folder does not keep its row alive either.
    for (std::string id : {"gone", "outside", "climbing", "link", "never-existed"}) {
        auto deleted = meetings_delete(*state, id);
        // The message is built only when the expectation fails, so error() is not called on a
        // successful result.
        EXPECT_TRUE(deleted.has_value()) << id << ": " << deleted.error();
        EXPECT_FALSE(store().get_meeting(id).value().has_value()) << id;
    }
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(audio_folder / ".." / "climb.wav"));
    // is_symlink looks at the link itself without following it. A plain exists() would answer for
    // the target, which is meant to survive.
    EXPECT_FALSE(std::filesystem::is_symlink(audio_folder / "link.wav")) << "the link itself goes";
    EXPECT_TRUE(std::filesystem::exists(link_target)) << "what it pointed to stays";
}

TEST_F(LibraryCommandsTest, AFolderAtTheAudioPathIsNeverRemoved) {
    const auto path = audio_folder / "folder.wav";
    ASSERT_TRUE(store().create_meeting({"folder", "", "recorded", "2026-01-01T00:00:00Z", path.string(), "", {}}).has_value());
    // The directory sits inside the audio folder, so its location does not protect it. The
    // deletion must notice that it is no regular recording, leave it there and still succeed in
    // removing the row.
    std::filesystem::create_directories(path);
    EXPECT_TRUE(meetings_delete(*state, "folder").has_value());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_FALSE(store().get_meeting("folder").value().has_value());
}

TEST_F(LibraryCommandsTest, AFileThatCannotBeRemovedIsReportedAfterItsRowIsGone) {
    // Files of /proc cannot be unlinked even by root, so a "recording" there stays.
    const std::filesystem::path proc_folder = "/proc/self";
    // A second state shares the fixture's store but uses the /proc folder as its audio folder. The
    // status file then counts as lying inside it, and removal is really attempted rather than
    // skipped.
    MeetingsState proc_state(proc_folder, state->store(), state->models());
    ASSERT_TRUE(store().create_meeting({"proc", "", "recorded", "2026-01-01T00:00:00Z", "/proc/self/status", "", {}})
                    .has_value());
    auto deleted = meetings_delete(proc_state, "proc");
    ASSERT_FALSE(deleted.has_value());
    EXPECT_THAT(deleted.error(), StartsWith("registro apagado, mas o áudio não: "));
    // Something must follow the prefix, so the reason for the failed removal reaches the caller.
    EXPECT_GT(deleted.error().size(), std::string("registro apagado, mas o áudio não: ").size());
    EXPECT_FALSE(store().get_meeting("proc").value().has_value());
}

TEST_F(LibraryCommandsTest, SetCaseAnswersTheUpdatedRecord) {
    add("m");
    auto filed = meetings_set_case(*state, "m", std::string("case-1"));
    ASSERT_TRUE(filed.has_value());
    EXPECT_EQ(filed->case_id, "case-1");
    // Passing no case clears the one set before, and the record returned already shows the change
    // as a JSON null.
    auto cleared = meetings_set_case(*state, "m", std::nullopt);
    ASSERT_TRUE(cleared.has_value());
    EXPECT_TRUE(cleared->to_json()["caseId"].is_null());

    auto unknown = meetings_set_case(*state, "ghost", std::string("case-1"));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), "reunião não encontrada");
}

TEST_F(LibraryCommandsTest, SaveMinutesMarkIngestedAndRenamePassTheirValuesUnchanged) {
    add("m");
    // The meeting is finished before its minutes are saved, and its status reads "ready" after
    // both steps.
    ASSERT_TRUE(store().finish_meeting("m", "2026-01-01T01:00:00Z", 10, SystemAudio::Heard).has_value());
    // The spaces around the text must survive, as must those in the document id and speaker name
    // further down. Leaving out the edited argument counts as false.
    auto saved = meetings_save_minutes(*state, "m", "  # Ata  ", std::nullopt);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->markdown, "  # Ata  ");
    EXPECT_EQ(saved->to_json()["edited"], false);
    EXPECT_EQ(store().get_meeting("m").value()->status, "ready");

    ASSERT_TRUE(meetings_mark_ingested(*state, "m", " doc ").has_value());
    EXPECT_EQ(store().get_meeting("m").value()->ingested_document_id, " doc ");

    ASSERT_TRUE(meetings_rename_speaker(*state, "m", "eu", "Ana").has_value());
    // Renaming the same key again replaces the name, so the map holds one entry and not two.
    ASSERT_TRUE(meetings_rename_speaker(*state, "m", "eu", " Ana Maria").has_value());
    EXPECT_EQ(meetings_get(*state, "m").value().speakers, (std::map<std::string, std::string>{{"eu", " Ana Maria"}}));

    // status_of drops the value of a result, which lets commands with different return types share
    // one function signature.
    struct Failing {
        std::string name;
        std::function<Status()> run;
        std::string prefix;
    };
    // Neither command can work on a meeting that does not exist, and each puts its own prefix
    // before the cause.
    const std::vector<Failing> failing = {
        {"save", [&] { return testing::status_of(meetings_save_minutes(*state, "ghost", "x", false)); },
         "falha ao salvar a ata: "},
        {"rename", [&] { return meetings_rename_speaker(*state, "ghost", "eu", "Ana"); }, "falha ao renomear o falante: "},
    };
    for (const auto& f : failing) {
        auto result = f.run();
        ASSERT_FALSE(result.has_value()) << f.name;
        EXPECT_THAT(result.error(), StartsWith(f.prefix)) << f.name;
    }
}

TEST_F(LibraryCommandsTest, BrokenLocksAnswerTheirUnavailableTexts) {
    add("m");
    // Throwing while the lock is held destroys it during unwinding, which marks the slot as
    // broken. Later attempts to take it then get an error instead of a meeting.
    try {
        auto slot = state->lock_active();
        throw std::runtime_error("slot holder failed");
    } catch (const std::runtime_error&) {
    }
    auto refused = meetings_delete(*state, "m");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "o gravador está indisponível");
    // The store is still usable at this point, so the surviving row can be read. This check has to
    // come before the store is broken as well.
    EXPECT_TRUE(store().get_meeting("m").value().has_value());

    // The store is broken in the same way. Deletion is absent from the list below because the
    // broken slot would already refuse it with the other text.
    try {
        auto connection = store().lock();
        throw std::runtime_error("store holder failed");
    } catch (const std::runtime_error&) {
    }
    const std::vector<std::pair<std::string, std::function<Status()>>> commands = {
        {"list", [&] { return testing::status_of(meetings_list(*state)); }},
        {"get", [&] { return testing::status_of(meetings_get(*state, "m")); }},
        {"set_case", [&] { return testing::status_of(meetings_set_case(*state, "m", std::nullopt)); }},
        {"save_minutes", [&] { return testing::status_of(meetings_save_minutes(*state, "m", "x", false)); }},
        {"mark_ingested", [&] { return meetings_mark_ingested(*state, "m", "d"); }},
        {"rename_speaker", [&] { return meetings_rename_speaker(*state, "m", "eu", "Ana"); }},
    };
    for (const auto& [name, command] : commands) {
        auto result = command();
        ASSERT_FALSE(result.has_value()) << name;
        // The text must match exactly, so a broken store is reported without the prefix a command
        // adds to other failures, such as "falha ao salvar a ata: ".
        EXPECT_EQ(result.error(), "a biblioteca de reuniões está indisponível") << name;
    }
}

} // namespace
} // namespace norvalesk::meetings
