/*
 * Exercises MeetingStore against a real SQLite file in a temporary folder: opening and schema,
 * each kind of row, transactions, the shared lock and threads. Tests call the store's own methods
 * and, to look at or damage rows directly, send SQL through the connection that lock() hands out.
 * A meeting has to be created before its segments, speakers or minutes, because foreign keys are
 * enforced. Results carry either a value or an error text in Portuguese; where SQLite supplies the
 * rest of the message, mostly the prefix is compared.
 */
#include "meetings/store.hpp"

#include "test_support.hpp"

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <stdexcept>
#include <thread>

namespace norvalesk::meetings {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The id is copied into the first field, not moved, because the audio path later in the same list
// still reads it.
NewMeeting new_meeting(std::string id, std::string started_at) {
    return {id, "", "recorded", std::move(started_at), "/audio/" + id + ".wav", "", std::nullopt};
}

// Gives each test a new database. The store is declared after the folder and so is destroyed
// before it.
class StoreTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so tests can use store without
    // checking it.
    void SetUp() override {
        auto opened = MeetingStore::open(folder.path() / "meetings.db");
        ASSERT_TRUE(opened.has_value()) << opened.error();
        store = std::move(*opened);
    }

    void add(std::string id, std::string started_at = "2026-01-01T10:00:00Z") {
        auto created = store->create_meeting(new_meeting(std::move(id), std::move(started_at)));
        ASSERT_TRUE(created.has_value()) << created.error();
    }

    // The outer result says whether the read worked, the inner optional whether the row exists. If
    // either is missing, the test is marked failed and a default record is returned, so the caller
    // never dereferences an empty value.
    MeetingRecord meeting(const std::string& id) {
        auto found = store->get_meeting(id);
        EXPECT_TRUE(found.has_value() && found->has_value());
        return found && *found ? **found : MeetingRecord{};
    }

    // One integer from a query of the test's own, through the store's connection.
    std::int64_t count(const std::string& sql) {
        auto connection = store->lock();
        EXPECT_TRUE(connection.has_value());
        // The statement is declared after the connection, so it is destroyed first, while the lock
        // is still held.
        auto statement = (*connection)->prepare(sql);
        EXPECT_TRUE(statement.has_value()) << statement.error();
        EXPECT_TRUE(statement->step().value_or(false));
        // A column that cannot be read as an integer becomes -1, which no row count can equal.
        return statement->integer(0).value_or(-1);
    }

    // The assertions leave only this helper: after a failure the calling test is marked failed but
    // continues.
    void execute(const std::string& sql) {
        auto connection = store->lock();
        ASSERT_TRUE(connection.has_value());
        auto done = (*connection)->execute(sql);
        ASSERT_TRUE(done.has_value()) << done.error();
    }

    testing::TempFolder folder;
    std::unique_ptr<MeetingStore> store;
};

TEST_F(StoreTest, ConfiguresTheConnectionAndKeepsAnExistingDatabaseOnReopen) {
    {
        // The block ends the statement and the lock before count() takes the lock for itself.
        auto connection = store->lock();
        ASSERT_TRUE(connection.has_value());
        auto mode = (*connection)->prepare("PRAGMA journal_mode");
        ASSERT_TRUE(mode.has_value() && mode->step().value_or(false));
        EXPECT_EQ(mode->text(0).value_or(""), "wal");
    }
    // SQLite keeps this setting per connection and not in the file, so it has to be asked through
    // the store's own connection. The orphan checks further down depend on it.
    EXPECT_EQ(count("PRAGMA foreign_keys"), 1);
    // sqlite_master lists tables and indexes alike; segments_meeting and minutes_meeting are the
    // two indexes among the six names.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('meetings', 'segments', 'segments_meeting', "
                    "'speakers', 'minutes', 'minutes_meeting')"),
              6);

    add("a");
    ASSERT_TRUE(store->insert_segment("a", 0, 10, "mic", "eu", "olá", Attribution::Sure, "e").has_value());
    // Destroys the first store before the second opens, so the rows counted below come from the
    // file.
    store.reset();
    auto reopened = MeetingStore::open(folder.path() / "meetings.db");
    ASSERT_TRUE(reopened.has_value()) << reopened.error();
    EXPECT_EQ((*reopened)->list_meetings().value().size(), 1u);
    EXPECT_EQ((*reopened)->get_segments("a").value().size(), 1u);
}

TEST(StoreOpen, FailuresCarryTheTextOfTheStepThatFailed) {
    testing::TempFolder folder;
    const auto garbage = folder.path() / "garbage.db";
    // SQLite reads a file lazily: opening this one succeeds, and the first statement that needs
    // its header fails. That is why the garbage case expects the configuration prefix and not the
    // opening one.
    testing::write_bytes(garbage, std::vector<unsigned char>(4096, 'x'));
    {
        // An index name already taken by a table makes the schema batch fail.
        auto seeded = MeetingStore::open(folder.path() / "taken.db");
        ASSERT_TRUE(seeded.has_value());
        auto connection = (*seeded)->lock();
        ASSERT_TRUE((*connection)->execute("DROP INDEX minutes_meeting; CREATE TABLE minutes_meeting (x)").has_value());
    }

    struct Case {
        std::filesystem::path path;
        std::string prefix;
    };
    // The cases follow the steps of open(): opening the file, configuring the connection, creating
    // the schema. SQLite does not create a missing parent folder. The explicit length 11 keeps the
    // NUL inside the name; without it the string would end at "bad".
    const std::vector<Case> cases = {
        {folder.path() / "missing" / "meetings.db", "não foi possível abrir a biblioteca de reuniões: "},
        {std::filesystem::path(std::string("bad\0name.db", 11)), "não foi possível abrir a biblioteca de reuniões: "},
        {garbage, "falha ao configurar o SQLite: "},
        {folder.path() / "taken.db", "falha ao criar o esquema das reuniões: "},
    };
    for (const auto& c : cases) {
        auto opened = MeetingStore::open(c.path);
        ASSERT_FALSE(opened.has_value()) << c.path;
        EXPECT_THAT(opened.error(), StartsWith(c.prefix));
        // A message longer than its prefix shows that the underlying cause was not dropped.
        EXPECT_GT(opened.error().size(), c.prefix.size()) << "the cause follows the prefix";
    }
}

// Opening the store is all or nothing for the schema: if one statement fails, the tables created
// before it must be rolled back too.
TEST(StoreOpen, ASchemaThatFailsHalfWayLeavesNoneOfItsTables) {
    testing::TempFolder folder;
    const auto path = folder.path() / "meetings.db";
    // A table under the first index's name: the tables before it go in, then the index fails.
    auto plain = SqliteConnection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(plain.has_value());
    ASSERT_TRUE(plain->execute("CREATE TABLE segments_meeting (x)").has_value());

    auto opened = MeetingStore::open(path);
    ASSERT_FALSE(opened.has_value());
    EXPECT_THAT(opened.error(), StartsWith("falha ao criar o esquema das reuniões: "));
    // Joins the names of everything in the database. Any table left by the failed open would show
    // up beside the one created by hand.
    auto tables = plain->prepare("SELECT group_concat(name) FROM sqlite_master");
    ASSERT_TRUE(tables.has_value());
    ASSERT_TRUE(tables->step().value_or(false));
    EXPECT_EQ(tables->text(0).value_or(""), "segments_meeting");
}

// Takes one meeting through its whole life, changing its columns step by step, and places it
// between an older and a newer one to check the order of the list.
TEST_F(StoreTest, MeetingRowsRoundTripEveryColumnAndListNewestFirst) {
    NewMeeting full{"m-full", "Reunião com cliente", "recorded", "2026-03-01T14:05:09Z", "/a/m-full.wav", "Mic",
                    std::string("Monitor")};
    ASSERT_TRUE(store->create_meeting(full).has_value());
    add("m-old", "2025-12-31T23:59:59Z");
    add("m-new", "2026-03-02T00:00:00Z");

    auto fresh = meeting("m-full");
    // New meetings start as "recording" with no end time; the caller does not choose the status.
    EXPECT_EQ(fresh.status, "recording");
    EXPECT_EQ(fresh.system_device, "Monitor");
    EXPECT_EQ(fresh.ended_at, std::nullopt);

    // The nullopt clears the "Monitor" device set at creation, which is why systemDevice is null
    // in the JSON below.
    ASSERT_TRUE(store->set_devices("m-full", "Built-in", std::nullopt).has_value());
    // Besides the end time and duration, finishing moves the status to "processing" and records
    // that system audio was missing.
    ASSERT_TRUE(store->finish_meeting("m-full", "2026-03-01T15:00:00Z", 3'600'000, SystemAudio::Missing).has_value());
    ASSERT_TRUE(store->set_case("m-full", std::string("case-7")).has_value());
    ASSERT_TRUE(store->set_ingested_document("m-full", "doc-9").has_value());

    // Comparing the whole text pins the key names, their order and the explicit null, not just the
    // values.
    EXPECT_EQ(dump_compact(meeting("m-full").to_json()),
              R"({"id":"m-full","title":"Reunião com cliente","origin":"recorded","status":"processing",)"
              R"("startedAt":"2026-03-01T14:05:09Z","endedAt":"2026-03-01T15:00:00Z","durationMs":3600000,)"
              R"("audioPath":"/a/m-full.wav","micDevice":"Built-in","systemDevice":null,"caseId":"case-7",)"
              R"("ingestedDocumentId":"doc-9","systemAudioMissing":true})");

    ASSERT_TRUE(store->set_status("m-full", "error").has_value());
    ASSERT_TRUE(store->set_case("m-full", std::nullopt).has_value());
    EXPECT_EQ(meeting("m-full").status, "error");
    EXPECT_EQ(meeting("m-full").case_id, std::nullopt);
    // An empty case id is stored as an empty string and stays distinct from no case at all.
    ASSERT_TRUE(store->set_case("m-full", std::string()).has_value());
    EXPECT_EQ(meeting("m-full").case_id, std::string());

    // The rows went in as full, old, new, so the expected order can only come from started_at.
    // Timestamps in this one fixed UTC format sort as text in the order of time.
    auto listed = store->list_meetings();
    ASSERT_TRUE(listed.has_value());
    std::vector<std::string> order;
    for (const auto& m : *listed) order.push_back(m.id);
    EXPECT_EQ(order, (std::vector<std::string>{"m-new", "m-full", "m-old"}));
}

TEST_F(StoreTest, AnIdThatAlreadyExistsIsRefused) {
    add("dup");
    auto again = store->create_meeting(new_meeting("dup", "2026-01-02T00:00:00Z"));
    ASSERT_FALSE(again.has_value());
    EXPECT_THAT(again.error(), StartsWith("falha ao registrar a reunião: "));
    // The prefix belongs to the store; the word UNIQUE comes from SQLite's own message after it.
    EXPECT_THAT(again.error(), HasSubstr("UNIQUE"));
}

// An update or delete that matches no row is not an error in SQLite, and the store passes that on.
// A caller that must know whether the id exists has to ask get_meeting, which succeeds with
// nullopt for an unknown one.
TEST_F(StoreTest, UpdatesAndDeletesOfAnUnknownIdSucceedAndChangeNothing) {
    add("kept");
    const std::vector<std::pair<std::string, std::function<Status()>>> operations = {
        {"set_devices", [&] { return store->set_devices("ghost", "x", std::string("y")); }},
        {"finish_meeting", [&] { return store->finish_meeting("ghost", "2026-01-01T00:00:00Z", 5, SystemAudio::Heard); }},
        {"set_status", [&] { return store->set_status("ghost", "ready"); }},
        {"set_case", [&] { return store->set_case("ghost", std::string("c")); }},
        {"set_ingested_document", [&] { return store->set_ingested_document("ghost", "d"); }},
        {"delete_meeting", [&] { return store->delete_meeting("ghost"); }},
    };
    for (const auto& [name, operation] : operations) EXPECT_TRUE(operation().has_value()) << name;
    EXPECT_EQ(store->get_meeting("ghost").value(), std::nullopt);
    // Reading one meeting and reading the list must produce the same record, whichever query it
    // came through.
    EXPECT_EQ(dump_compact(meeting("kept").to_json()), dump_compact(store->list_meetings().value().at(0).to_json()));
    EXPECT_EQ(meeting("kept").status, "recording");
}

TEST_F(StoreTest, SegmentsComeByStartTimeThenInsertionOrder) {
    add("m");
    add("other");
    struct Insert {
        std::int64_t start;
        std::string text;
    };
    // Three segments share the start 500 and were inserted as b, c, d, with earlier ones in
    // between. Sorted by start time, with ties in insertion order and "y" added later at 300, the
    // texts read a, x, y, b, c, d.
    const std::vector<Insert> inserts = {{500, "b"}, {0, "a"}, {500, "c"}, {200, "x"}, {500, "d"}};
    std::int64_t previous_id = 0;
    for (const auto& insert : inserts) {
        auto id = store->insert_segment("m", insert.start, insert.start + 100, "mic", "eu", insert.text, Attribution::Sure, "e");
        ASSERT_TRUE(id.has_value()) << id.error();
        // Ids grow with each insert, even when the start time goes backwards.
        EXPECT_GT(*id, previous_id);
        previous_id = *id;
    }
    // Belongs to another meeting and must not appear in the result, although its start time would
    // place it second.
    ASSERT_TRUE(store->insert_segment("other", 1, 2, "system", "remoto", "alheio", Attribution::Sure, "e").has_value());
    ASSERT_TRUE(store->insert_segment("m", 300, 400, "mixed", "incerto", "y", Attribution::Uncertain, "scripted").has_value());

    auto segments = store->get_segments("m");
    ASSERT_TRUE(segments.has_value());
    std::string texts;
    for (const auto& segment : *segments) texts += segment.text;
    EXPECT_EQ(texts, "axybcd");

    // Index 2 is the segment at 300, after those at 0 and 200. Its id is taken from the record
    // because the database assigns it.
    const auto& uncertain = segments->at(2);
    EXPECT_EQ(dump_compact(uncertain.to_json()),
              "{\"id\":" + std::to_string(uncertain.id) +
                  R"(,"meetingId":"m","tStartMs":300,"tEndMs":400,"channel":"mixed","speakerKey":"incerto",)"
                  R"("text":"y","uncertain":true,"engine":"scripted"})");

    // A segment for a meeting that does not exist is refused by the foreign key, unlike the
    // updates of an unknown id, which succeed.
    auto orphan = store->insert_segment("ghost", 0, 1, "mic", "eu", "t", Attribution::Sure, "e");
    ASSERT_FALSE(orphan.has_value());
    EXPECT_THAT(orphan.error(), StartsWith("falha ao gravar a transcrição: "));
    EXPECT_THAT(orphan.error(), HasSubstr("FOREIGN KEY"));
}

// A speaker is identified by meeting and key together. Three calls with two keys leave two rows,
// and the later name for "eu" replaces the earlier one.
TEST_F(StoreTest, NamingASpeakerTwiceKeepsOneRowWithTheSecondName) {
    add("m");
    ASSERT_TRUE(store->upsert_speaker("m", "eu", "Ana").has_value());
    ASSERT_TRUE(store->upsert_speaker("m", "remoto", "Bruno").has_value());
    ASSERT_TRUE(store->upsert_speaker("m", "eu", "Ana Paula").has_value());
    auto speakers = store->get_speakers("m");
    ASSERT_TRUE(speakers.has_value());
    ASSERT_EQ(speakers->size(), 2u);
    for (const auto& speaker : *speakers)
        EXPECT_EQ(speaker.display_name, speaker.speaker_key == "eu" ? "Ana Paula" : "Bruno");

    auto orphan = store->upsert_speaker("ghost", "eu", "X");
    ASSERT_FALSE(orphan.has_value());
    EXPECT_THAT(orphan.error(), StartsWith("falha ao renomear o falante: "));
}

TEST_F(StoreTest, EachSaveAddsTheNextVersionAsTheOnlyCanonicalOne) {
    add("m");
    // Finishing puts the meeting in "processing", the status that the first save then turns into
    // "ready".
    ASSERT_TRUE(store->finish_meeting("m", "2026-01-01T11:00:00Z", 1000, SystemAudio::Heard).has_value());
    // Having no minutes yet is a successful read with an empty optional, not an error.
    EXPECT_EQ(store->get_minutes("m").value(), std::nullopt);

    auto first = store->save_minutes("m", "# Ata", MinutesAuthor::Generated);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->version, 1);
    EXPECT_FALSE(first->edited);
    // The store takes this time from the clock, so only its shape can be checked: whole seconds,
    // ending in Z.
    EXPECT_TRUE(std::regex_match(first->created_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << first->created_at;
    EXPECT_EQ(meeting("m").status, "ready");

    auto second = store->save_minutes("m", "# Ata revista", MinutesAuthor::Edited);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->version, 2);
    // The two queries complement each other: the first shows that exactly one version carries the
    // mark, the second that it is the new one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minutes WHERE meeting_id = 'm' AND canonical = 1"), 1);
    EXPECT_EQ(count("SELECT version FROM minutes WHERE meeting_id = 'm' AND canonical = 1"), 2);

    auto canonical = store->get_minutes("m");
    ASSERT_TRUE(canonical.has_value() && canonical->has_value());
    EXPECT_EQ(dump_compact((*canonical)->to_json()),
              R"({"version":2,"markdown":"# Ata revista","createdAt":")" + second->created_at + R"(","edited":true})");
}

// A save touches several rows: the old version's mark, the new version and the meeting's status.
// Each case makes a different statement fail through a trigger and checks that the whole save was
// undone.
TEST_F(StoreTest, AFailedSaveKeepsTheEarlierCanonicalMinutes) {
    struct Case {
        // Also serves as the meeting id and is pasted into SQL between single quotes, so names
        // must differ from each other and contain no quote.
        const char* name;
        std::string trigger; // makes one statement of the save fail
        std::string error;
    };
    // The expected errors differ on purpose: a failed insert gets the store's prefix, while a
    // failure to mark the meeting ready comes back as SQLite's bare message.
    const std::vector<Case> cases{
        {"the new version cannot be inserted",
         "CREATE TRIGGER fault BEFORE INSERT ON minutes BEGIN SELECT RAISE(ABORT, 'falha injetada'); END",
         "falha ao salvar a ata: falha injetada"},
        {"the meeting cannot be marked ready",
         "CREATE TRIGGER fault BEFORE UPDATE ON meetings BEGIN SELECT RAISE(ABORT, 'falha injetada'); END",
         "falha injetada"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = c.name;
        add(id);
        ASSERT_TRUE(store->save_minutes(id, "# Ata", MinutesAuthor::Generated).has_value());
        // A save marks a meeting ready only from "processing", so this status makes the failing
        // step of the second case happen.
        ASSERT_TRUE(store->set_status(id, "processing").has_value());
        // Installed only after the first save and the status change, since those statements would
        // set the triggers off themselves.
        execute(c.trigger);

        auto failed = store->save_minutes(id, "# Ata revista", MinutesAuthor::Edited);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error(), c.error);
        auto kept = store->get_minutes(id);
        ASSERT_TRUE(kept.has_value() && kept->has_value());
        // Version 1 can be read as canonical again only if its mark was restored along with the
        // rest.
        EXPECT_EQ((*kept)->version, 1);
        EXPECT_EQ((*kept)->markdown, "# Ata");
        EXPECT_EQ(count("SELECT COUNT(*) FROM minutes WHERE meeting_id = '" + id + "'"), 1);
        EXPECT_EQ(meeting(id).status, "processing");

        // Nothing of the failed save is left: the next one is version 2 and the only canonical one.
        execute("DROP TRIGGER fault");
        auto saved = store->save_minutes(id, "# Ata revista", MinutesAuthor::Edited);
        ASSERT_TRUE(saved.has_value()) << saved.error();
        EXPECT_EQ(saved->version, 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM minutes WHERE meeting_id = '" + id + "' AND canonical = 1"), 1);
    }
}

// Ending a transaction's scope without commit() discards its work; commit() keeps it and may
// succeed only once.
TEST_F(StoreTest, ATransactionRollsBackUnlessCommitted) {
    add("m");
    // Takes the lock through count(), so it is called after each block has released its own.
    auto rows = [&] { return count("SELECT COUNT(*) FROM speakers"); };
    const std::string insert = "INSERT INTO speakers (meeting_id, speaker_key, display_name) VALUES ('m', 'S1', 'Ana')";
    {
        auto connection = store->lock();
        ASSERT_TRUE(connection.has_value());
        // Declared after the connection, so the rollback at the end of the block runs before the
        // lock is released.
        auto transaction = (*connection)->begin();
        ASSERT_TRUE(transaction.has_value()) << transaction.error();
        ASSERT_TRUE((*connection)->execute(insert).has_value());
    }
    EXPECT_EQ(rows(), 0);
    {
        auto connection = store->lock();
        auto transaction = (*connection)->begin();
        ASSERT_TRUE(transaction.has_value());
        ASSERT_TRUE((*connection)->execute(insert).has_value());
        ASSERT_TRUE(transaction->commit().has_value());
        // A finished transaction reports an error on a second commit instead of sending SQLite
        // another one.
        auto again = transaction->commit();
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error(), "a transação já terminou");
    }
    EXPECT_EQ(rows(), 1);
}

// Lets a caller group several store calls in one transaction, although save_minutes begins one of
// its own. An inner failure undoes just the inner work, and inner success becomes final only when
// the outer commits.
TEST_F(StoreTest, ATransactionBegunInsideAnotherIsASavepointOfIt) {
    add("m");
    ASSERT_TRUE(store->save_minutes("m", "# Ata", MinutesAuthor::Generated).has_value());
    auto speakers = [&] { return count("SELECT COUNT(*) FROM speakers WHERE meeting_id = 'm'"); };
    auto canonical = [&] {
        auto minutes = store->get_minutes("m");
        EXPECT_TRUE(minutes.has_value() && minutes->has_value());
        return minutes && *minutes ? (*minutes)->markdown : std::string();
    };
    // The WHEN clause limits the fault to one text, so the trigger can stay for the whole test
    // without stopping the later save.
    execute("CREATE TRIGGER fault BEFORE INSERT ON minutes WHEN NEW.markdown = 'falha' "
            "BEGIN SELECT RAISE(ABORT, 'falha injetada'); END");

    // The inner save fails after it took the old version's mark: only its own part is undone.
    {
        // The lock is a temporary that ends with this statement, while the transaction stays open
        // on the connection. The store calls below can therefore take the lock themselves and
        // still run inside it.
        auto outer = (*store->lock())->begin();
        ASSERT_TRUE(outer.has_value()) << outer.error();
        ASSERT_TRUE(store->upsert_speaker("m", "S1", "Ana").has_value());
        auto failed = store->save_minutes("m", "falha", MinutesAuthor::Edited);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error(), "falha ao salvar a ata: falha injetada");
        // The speaker was written in the outer transaction before the inner save began, so the
        // inner failure leaves it in place.
        EXPECT_EQ(speakers(), 1);
        EXPECT_EQ(canonical(), "# Ata");
        auto committed = outer->commit();
        ASSERT_TRUE(committed.has_value()) << committed.error();
    }
    EXPECT_EQ(speakers(), 1);
    EXPECT_EQ(canonical(), "# Ata");
    EXPECT_EQ(count("SELECT COUNT(*) FROM minutes WHERE meeting_id = 'm'"), 1);

    // An inner save that succeeded is still the outer's to keep: without its commit, none of it stays.
    {
        auto outer = (*store->lock())->begin();
        ASSERT_TRUE(outer.has_value()) << outer.error();
        ASSERT_TRUE(store->upsert_speaker("m", "S2", "Bruno").has_value());
        auto saved = store->save_minutes("m", "# Ata revista", MinutesAuthor::Edited);
        ASSERT_TRUE(saved.has_value()) << saved.error();
        EXPECT_EQ(canonical(), "# Ata revista");
    }
    // The one speaker left is S1 from the first block; S2 went with the outer rollback.
    EXPECT_EQ(speakers(), 1);
    EXPECT_EQ(canonical(), "# Ata");
    // The inner save had moved the mark to version 2, and the rollback gives it back to version 1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minutes WHERE meeting_id = 'm' AND canonical = 1"), 1);
}

TEST_F(StoreTest, SavingMinutesLeavesEveryStatusButProcessingAsItWas) {
    // Each status doubles as the id of its own meeting, so the cases do not affect each other.
    for (std::string status : {"ready", "error", "recovered", "recording", "processing"}) {
        add(status);
        ASSERT_TRUE(store->set_status(status, status).has_value());
        ASSERT_TRUE(store->save_minutes(status, "texto", MinutesAuthor::Generated).has_value());
        // Only "processing" becomes "ready". A meeting still recording, in error or recovered
        // keeps its status even though it now has minutes.
        EXPECT_EQ(meeting(status).status, status == "processing" ? "ready" : status);
    }
    auto orphan = store->save_minutes("ghost", "texto", MinutesAuthor::Generated);
    ASSERT_FALSE(orphan.has_value());
    EXPECT_THAT(orphan.error(), StartsWith("falha ao salvar a ata: "));
}

// The plain INSERT below succeeds, so the schema does not prevent several canonical rows.
// get_minutes has to choose, and takes the highest version: 3 was inserted first and 2 last, so
// the latest insert does not win.
TEST_F(StoreTest, SeveralCanonicalVersionsReadAsTheHighest) {
    add("m");
    // A damaged history: inserted out of order, both canonical.
    execute("INSERT INTO minutes (meeting_id, version, markdown, canonical, created_at, edited) VALUES "
            "('m', 3, 'três', 1, '2026-01-03T00:00:00Z', 0), ('m', 1, 'um', 1, '2026-01-01T00:00:00Z', 0), "
            "('m', 2, 'dois', 1, '2026-01-02T00:00:00Z', 1)");
    auto canonical = store->get_minutes("m");
    ASSERT_TRUE(canonical.has_value() && canonical->has_value());
    EXPECT_EQ((*canonical)->version, 3);
    EXPECT_EQ((*canonical)->markdown, "três");
}

TEST_F(StoreTest, DeletingAMeetingTakesItsSegmentsSpeakersAndMinutes) {
    // The second meeting is a control: it gets the same rows, so a delete that reached too far
    // would show.
    for (std::string id : {"gone", "kept"}) {
        add(id);
        ASSERT_TRUE(store->insert_segment(id, 0, 1, "mic", "eu", "t", Attribution::Sure, "e").has_value());
        ASSERT_TRUE(store->upsert_speaker(id, "eu", "Ana").has_value());
        ASSERT_TRUE(store->save_minutes(id, "ata", MinutesAuthor::Generated).has_value());
    }
    ASSERT_TRUE(store->delete_meeting("gone").has_value());
    EXPECT_EQ(store->get_meeting("gone").value(), std::nullopt);
    // Each meeting has exactly one row in each of these tables, hence the expected 0 and 1.
    for (std::string table : {"segments", "speakers", "minutes"}) {
        EXPECT_EQ(count("SELECT COUNT(*) FROM " + table + " WHERE meeting_id = 'gone'"), 0) << table;
        EXPECT_EQ(count("SELECT COUNT(*) FROM " + table + " WHERE meeting_id = 'kept'"), 1) << table;
    }
}

TEST_F(StoreTest, ARowThatCannotBeReadFailsTheWholeRead) {
    add("good");
    add("bad");
    // SQLite does not enforce the declared column type here: text that is not a number is stored
    // as TEXT even in an integer column. The mismatch comes to light only when the row is read.
    execute("UPDATE meetings SET duration_ms = 'muito' WHERE id = 'bad'");
    // One bad row fails the list as a whole instead of being skipped. status_of brings the two
    // different result types to one, so both fit in the same loop. Index 6 counts from zero, with
    // id as 0.
    for (auto result : {testing::status_of(store->list_meetings()), testing::status_of(store->get_meeting("bad"))}) {
        ASSERT_FALSE(result.has_value());
        EXPECT_THAT(result.error(), HasSubstr("tipo de coluna inválido TEXT no índice 6, nome duration_ms (esperado INTEGER)"));
    }
    // The damage stays with its row: reading the other meeting by id still works.
    EXPECT_TRUE(store->get_meeting("good").has_value());
}

TEST_F(StoreTest, ABrokenLockStopsEveryOperationBeforeAnyStatement) {
    add("m");
    // The exception is thrown while the connection is held, so the guard is destroyed during
    // unwinding. That marks the lock as broken, because its holder may have stopped halfway
    // through its work.
    try {
        auto connection = store->lock();
        ASSERT_TRUE(connection.has_value());
        throw std::runtime_error("a holder failed midway");
    } catch (const std::runtime_error&) {
    }

    // status_of drops the value from a result, which lets methods with different return types
    // share one function type.
    const std::vector<std::pair<std::string, std::function<Status()>>> operations = {
        {"create_meeting", [&] { return store->create_meeting(new_meeting("n", "2026-01-01T00:00:00Z")); }},
        {"set_status", [&] { return store->set_status("m", "ready"); }},
        {"delete_meeting", [&] { return store->delete_meeting("m"); }},
        {"get_meeting", [&] { return testing::status_of(store->get_meeting("m")); }},
        {"list_meetings", [&] { return testing::status_of(store->list_meetings()); }},
        {"insert_segment",
         [&] { return testing::status_of(store->insert_segment("m", 0, 1, "mic", "eu", "t", Attribution::Sure, "e")); }},
        {"get_segments", [&] { return testing::status_of(store->get_segments("m")); }},
        {"upsert_speaker", [&] { return store->upsert_speaker("m", "eu", "Ana"); }},
        {"save_minutes", [&] { return testing::status_of(store->save_minutes("m", "ata", MinutesAuthor::Generated)); }},
        {"get_minutes", [&] { return testing::status_of(store->get_minutes("m")); }},
        {"recover_interrupted", [&] { return testing::status_of(store->recover_interrupted()); }},
    };
    // The operations run in turn against the same store, so this also shows that a refused call
    // does not repair the lock.
    for (const auto& [name, operation] : operations) {
        auto result = operation();
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_EQ(result.error(), "a biblioteca de reuniões está indisponível") << name;
    }
}

TEST_F(StoreTest, ThreadsShareTheConnectionOneStatementAtATime) {
    add("m");
    std::vector<std::thread> threads;
    // Each thread has its own range of start times, thread 3 for example 3000 to 3049, so no two
    // segments share one.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            // An assertion that fails inside the lambda ends only that thread's loop; the final
            // count would then fall short.
            for (int i = 0; i < 50; ++i)
                ASSERT_TRUE(store->insert_segment("m", t * 1000 + i, 0, "mic", "eu", "t", Attribution::Sure, "e").has_value());
        });
    // Reads from the main thread while the others may still be inserting, so reads and writes
    // compete for the lock.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(store->get_segments("m").has_value());
    // All threads must finish before the count, and before the fixture destroys the store they
    // use. Four threads with 50 inserts each give the 200 rows.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(store->get_segments("m").value().size(), 200u);
}

} // namespace
} // namespace norvalesk::meetings
