/*
 * Keeps meetings, their transcript segments, speaker names and minutes in one SQLite database.
 * Opening configures the connection, wraps it in a lock and creates the tables; each operation
 * then takes that lock, binds its arguments to numbered parameters and runs its SQL before letting
 * go. Rows come back through mapping functions that read columns by position, so a SELECT list and
 * its mapper must change together. A meeting starts as 'recording', becomes 'processing' when
 * finished and 'ready' once minutes are saved, and deleting it takes its dependent rows along.
 */
#include "meetings/store.hpp"

#include "gate/clock.hpp"
#include "support/text.hpp"

#include <sqlite3.h>

namespace norvalesk::meetings {

namespace {

// Run at each opening, so every statement has IF NOT EXISTS. A table that already exists is left
// as it is: a column added here does not reach databases created earlier. The three dependent
// tables rely on ON DELETE CASCADE, which works only with foreign keys switched on for the
// connection. No constraint makes (meeting_id, version) unique in minutes; the numbering in
// save_minutes does that.
constexpr std::string_view schema =
    "CREATE TABLE IF NOT EXISTS meetings ("
    " id TEXT PRIMARY KEY,"
    " title TEXT NOT NULL DEFAULT '',"
    " origin TEXT NOT NULL DEFAULT 'recorded',"
    " status TEXT NOT NULL,"
    " started_at TEXT NOT NULL,"
    " ended_at TEXT,"
    " duration_ms INTEGER NOT NULL DEFAULT 0,"
    " audio_path TEXT NOT NULL,"
    " mic_device TEXT NOT NULL DEFAULT '',"
    " system_device TEXT,"
    " case_id TEXT,"
    " ingested_document_id TEXT,"
    " system_audio_missing INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS segments ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " meeting_id TEXT NOT NULL REFERENCES meetings(id) ON DELETE CASCADE,"
    " t_start_ms INTEGER NOT NULL,"
    " t_end_ms INTEGER NOT NULL,"
    " channel TEXT NOT NULL,"
    " speaker_key TEXT NOT NULL,"
    " text TEXT NOT NULL,"
    " uncertain INTEGER NOT NULL DEFAULT 0,"
    " engine TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS segments_meeting ON segments(meeting_id, t_start_ms);"
    "CREATE INDEX IF NOT EXISTS meetings_started ON meetings(started_at);"
    "CREATE TABLE IF NOT EXISTS speakers ("
    " meeting_id TEXT NOT NULL REFERENCES meetings(id) ON DELETE CASCADE,"
    " speaker_key TEXT NOT NULL,"
    " display_name TEXT NOT NULL,"
    " PRIMARY KEY (meeting_id, speaker_key));"
    "CREATE TABLE IF NOT EXISTS minutes ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " meeting_id TEXT NOT NULL REFERENCES meetings(id) ON DELETE CASCADE,"
    " version INTEGER NOT NULL,"
    " markdown TEXT NOT NULL,"
    " canonical INTEGER NOT NULL DEFAULT 1,"
    " created_at TEXT NOT NULL,"
    " edited INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS minutes_meeting ON minutes(meeting_id, version);";

// The operation's own prefix before the database text.
Status prefixed(std::string_view prefix, Status status) {
    // The status argument is evaluated before the call, so the database work is already done here
    // and only its error text is reworded.
    if (!status) return failure(concat(prefix, status.error()));
    return {};
}

// Positions follow the SELECT list in get_segments. The first column that fails to read returns at
// once and the half-filled record is dropped.
Result<SegmentRecord> map_segment(const SqliteStatement& row) {
    SegmentRecord segment;
    NV_TRY_STATUS(row.read(0, segment.id));
    NV_TRY_STATUS(row.read(1, segment.meeting_id));
    NV_TRY_STATUS(row.read(2, segment.t_start_ms));
    NV_TRY_STATUS(row.read(3, segment.t_end_ms));
    NV_TRY_STATUS(row.read(4, segment.channel));
    NV_TRY_STATUS(row.read(5, segment.speaker_key));
    NV_TRY_STATUS(row.read(6, segment.text));
    // Stored as an integer; the bool reader takes 0 as false and any other number as true.
    NV_TRY_STATUS(row.read(7, segment.uncertain));
    NV_TRY_STATUS(row.read(8, segment.engine));
    return segment;
}

// Positions follow the SELECT list in get_speakers.
Result<SpeakerName> map_speaker(const SqliteStatement& row) {
    SpeakerName speaker;
    NV_TRY_STATUS(row.read(0, speaker.speaker_key));
    NV_TRY_STATUS(row.read(1, speaker.display_name));
    return speaker;
}

// The canonical mark is not read, because get_minutes already filters on it.
Result<MinutesRecord> map_minutes(const SqliteStatement& row) {
    MinutesRecord minutes;
    NV_TRY_STATUS(row.read(0, minutes.version));
    NV_TRY_STATUS(row.read(1, minutes.markdown));
    NV_TRY_STATUS(row.read(2, minutes.created_at));
    NV_TRY_STATUS(row.read(3, minutes.edited));
    return minutes;
}

} // namespace

namespace store {

// Positions follow store::meeting_columns; a column inserted in the middle shifts every number
// after it. The schema lets ended_at, system_device, case_id and ingested_document_id be NULL,
// which only the optional reader accepts: a plain string field there would make one unfinished
// meeting fail the whole list.
Result<MeetingRecord> map_meeting(const SqliteStatement& row) {
    MeetingRecord meeting;
    NV_TRY_STATUS(row.read(0, meeting.id));
    NV_TRY_STATUS(row.read(1, meeting.title));
    NV_TRY_STATUS(row.read(2, meeting.origin));
    NV_TRY_STATUS(row.read(3, meeting.status));
    NV_TRY_STATUS(row.read(4, meeting.started_at));
    NV_TRY_STATUS(row.read(5, meeting.ended_at));
    NV_TRY_STATUS(row.read(6, meeting.duration_ms));
    NV_TRY_STATUS(row.read(7, meeting.audio_path));
    NV_TRY_STATUS(row.read(8, meeting.mic_device));
    NV_TRY_STATUS(row.read(9, meeting.system_device));
    NV_TRY_STATUS(row.read(10, meeting.case_id));
    NV_TRY_STATUS(row.read(11, meeting.ingested_document_id));
    NV_TRY_STATUS(row.read(12, meeting.system_audio_missing));
    return meeting;
}

} // namespace store

Result<std::unique_ptr<MeetingStore>> MeetingStore::open(const std::filesystem::path& database) {
    constexpr std::string_view open_failed = "não foi possível abrir a biblioteca de reuniões: ";
    // SQLite takes the file name as a C string, so a path such as "a\0b" would be cut to "a" and
    // open a different file.
    if (database.native().find('\0') != std::string::npos)
        return failure(concat(open_failed, "o caminho contém um byte NUL"));
    // No per-connection mutex: the store's own guarded lock serialises every use.
    auto connection = SqliteConnection::open(
        database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!connection) return failure(concat(open_failed, connection.error()));
    connection->enable_extended_result_codes();
    connection->set_busy_timeout_ms(5000);

    // The switch to write-ahead logging cannot be made inside a transaction, so it comes before
    // the schema's. With it, readers and a writer on separate connections do not block each other.
    NV_TRY_STATUS(prefixed("falha ao configurar o SQLite: ", connection->execute("PRAGMA journal_mode = WAL")));
    NV_TRY_STATUS(prefixed("falha ao configurar o SQLite: ", connection->execute("PRAGMA foreign_keys = ON")));

    // The constructor is private, out of reach of std::make_unique, hence the plain new. The
    // connection is moved from here on and must be used only through the store's lock.
    std::unique_ptr<MeetingStore> store(new MeetingStore(std::move(*connection)));
    // Declared after `store`, so an early return destroys the access before the object it came
    // from.
    auto access = NV_TRY(store->lock());
    {
        // Several statements, so one transaction: all of the schema or none of it.
        constexpr std::string_view schema_failed = "falha ao criar o esquema das reuniões: ";
        // The inner block ends the transaction while `access` is still held; any return before the
        // commit rolls the schema back.
        auto transaction = access->begin();
        if (!transaction) return failure(concat(schema_failed, transaction.error()));
        NV_TRY_STATUS(prefixed(schema_failed, access->execute(std::string(schema))));
        NV_TRY_STATUS(prefixed(schema_failed, transaction->commit()));
    }
    return store;
}

// Callers keep the returned access in a local declared before their statements. Locals are
// destroyed in reverse order, so each statement is finalised while the lock is still held, which
// matters on a connection opened without its own mutex.
Result<support::Guarded<SqliteConnection>::Access> MeetingStore::lock() {
    return m_connection.lock(store::unavailable_text);
}

// --- meetings -----------------------------------------------------------------------

Status MeetingStore::create_meeting(const NewMeeting& meeting) {
    // The status is written in the SQL, so the fourth bound value is started_at. Columns not
    // listed take their defaults: duration 0, no end time, system audio not missing. An id already
    // present violates the primary key and is returned as a failure.
    auto connection = NV_TRY(lock());
    return prefixed("falha ao registrar a reunião: ",
                    connection->run("INSERT INTO meetings (id, title, origin, status, started_at, audio_path, mic_device, "
                                    "system_device) VALUES (?1, ?2, ?3, 'recording', ?4, ?5, ?6, ?7)",
                                    meeting.id, meeting.title, meeting.origin, meeting.started_at, meeting.audio_path,
                                    meeting.mic_device, meeting.system_device));
}

Status MeetingStore::set_devices(std::string_view id, std::string_view mic_device,
                                 const std::optional<std::string>& system_device) {
    // The numbers follow the order of the arguments, not their place in the SQL: ?1 is the id
    // although it appears last. An id that matches no meeting changes nothing and still counts as
    // success, as in the other updates by id below.
    auto connection = NV_TRY(lock());
    return prefixed("falha ao registrar os dispositivos: ",
                    connection->run("UPDATE meetings SET mic_device = ?2, system_device = ?3 WHERE id = ?1",
                                    id, mic_device, system_device));
}

Status MeetingStore::finish_meeting(std::string_view id, std::string_view ended_at, std::int64_t duration_ms,
                                    SystemAudio system_audio) {
    // A single UPDATE, so the end time, duration and new status appear together or not at all. The
    // comparison gives a bool, stored as 1 for Missing and 0 for Heard.
    auto connection = NV_TRY(lock());
    return prefixed("falha ao encerrar a reunião: ",
                    connection->run("UPDATE meetings SET status = 'processing', ended_at = ?2, duration_ms = ?3, "
                                    "system_audio_missing = ?4 WHERE id = ?1",
                                    id, ended_at, duration_ms, system_audio == SystemAudio::Missing));
}

Status MeetingStore::set_status(std::string_view id, std::string_view status) {
    // The schema does not restrict the text, so it is stored as given. Spelling matters:
    // save_minutes advances only a meeting whose status is exactly 'processing'.
    auto connection = NV_TRY(lock());
    return prefixed("falha ao atualizar o estado da reunião: ",
                    connection->run("UPDATE meetings SET status = ?2 WHERE id = ?1", id, status));
}

Status MeetingStore::set_case(std::string_view id, const std::optional<std::string>& case_id) {
    auto connection = NV_TRY(lock());
    return prefixed("falha ao associar o caso: ",
                    connection->run("UPDATE meetings SET case_id = ?2 WHERE id = ?1", id, case_id));
}

Status MeetingStore::set_ingested_document(std::string_view id, std::string_view document_id) {
    auto connection = NV_TRY(lock());
    return prefixed("falha ao registrar a ingestão: ",
                    connection->run("UPDATE meetings SET ingested_document_id = ?2 WHERE id = ?1", id,
                                    document_id));
}

Status MeetingStore::delete_meeting(std::string_view id) {
    // Segments, speaker names and minutes go with the row through the cascade. The file named by
    // audio_path is not touched here.
    auto connection = NV_TRY(lock());
    return prefixed("falha ao apagar a reunião: ",
                    connection->run("DELETE FROM meetings WHERE id = ?1", id));
}

// `tail` is pasted into the SQL as it stands, so it must be fixed text starting with a space;
// outside values go through `id`, which is given exactly when the tail contains ?1.
Result<std::vector<MeetingRecord>> MeetingStore::select_meetings(std::string_view tail,
                                                                 std::optional<std::string_view> id, Rows rows) {
    auto connection = NV_TRY(lock());
    std::size_t expected_rows = 0;
    if (rows == Rows::WholeTable) {
        // Sizing the list first spares moving thousands of records as it grows.
        auto count = NV_TRY(connection->prepare("SELECT COUNT(*) FROM meetings"));
        // The count is only a size hint: with 3000 meetings the list reserves 3000 places, and a
        // row added by another process before the SELECT just makes it grow. The lower bound of 0
        // keeps a negative number from turning into a huge size in the cast.
        if (NV_TRY(count.step())) expected_rows = static_cast<std::size_t>(std::max<std::int64_t>(0, NV_TRY(count.integer(0))));
    }
    auto statement = NV_TRY(connection->prepare(concat("SELECT ", store::meeting_columns, " FROM meetings", tail)));
    if (id) NV_TRY_STATUS(statement.bind(1, *id));
    return statement.collect(store::map_meeting, expected_rows);
}

Result<std::optional<MeetingRecord>> MeetingStore::get_meeting(std::string_view id) {
    // The id is the primary key, so at most one row matches. An unknown id gives an empty
    // optional, not a failure, so callers can tell "not found" from a database error.
    auto rows = select_meetings(" WHERE id = ?1", id, Rows::Some);
    if (!rows) return failure(std::move(rows.error()));
    if (rows->empty()) return std::optional<MeetingRecord>();
    return std::optional<MeetingRecord>(std::move(rows->front()));
}

Result<std::vector<MeetingRecord>> MeetingStore::list_meetings() {
    // started_at is compared as text, so this is newest first only while all the values share one
    // sortable format. Meetings with equal starts come in no set order.
    return select_meetings(" ORDER BY started_at DESC", std::nullopt, Rows::WholeTable);
}

// --- segments and speakers ----------------------------------------------------------

Result<std::int64_t> MeetingStore::insert_segment(std::string_view meeting_id, std::int64_t t_start_ms,
                                                  std::int64_t t_end_ms, std::string_view channel,
                                                  std::string_view speaker_key, std::string_view text,
                                                  Attribution attribution, std::string_view engine) {
    auto connection = NV_TRY(lock());
    NV_TRY_STATUS(prefixed("falha ao gravar a transcrição: ",
                           connection->run("INSERT INTO segments (meeting_id, t_start_ms, t_end_ms, channel, speaker_key, "
                                           "text, uncertain, engine) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                                           meeting_id, t_start_ms, t_end_ms, channel, speaker_key, text,
                                           attribution == Attribution::Uncertain, engine)));
    // SQLite remembers one last rowid per connection, so it is read while the lock is still held;
    // otherwise another thread's insert could replace it.
    return connection->last_insert_rowid();
}

Result<std::vector<SegmentRecord>> MeetingStore::get_segments(std::string_view meeting_id) {
    auto connection = NV_TRY(lock());
    // The id settles equal start times: of two segments starting at 1000 ms with ids 5 and 8, 5
    // comes first.
    auto statement = NV_TRY(connection->prepare(
        "SELECT id, meeting_id, t_start_ms, t_end_ms, channel, speaker_key, text, uncertain, engine FROM segments "
        "WHERE meeting_id = ?1 ORDER BY t_start_ms, id"));
    NV_TRY_STATUS(statement.bind(1, meeting_id));
    return statement.collect(map_segment);
}

Result<std::vector<SpeakerName>> MeetingStore::get_speakers(std::string_view meeting_id) {
    auto connection = NV_TRY(lock());
    auto statement = NV_TRY(connection->prepare("SELECT speaker_key, display_name FROM speakers WHERE meeting_id = ?1"));
    NV_TRY_STATUS(statement.bind(1, meeting_id));
    return statement.collect(map_speaker);
}

Status MeetingStore::upsert_speaker(std::string_view meeting_id, std::string_view speaker_key,
                                    std::string_view display_name) {
    // The primary key allows one name per speaker key and meeting. A second call for the same pair
    // meets that conflict and overwrites the name; `excluded` is the row that could not be
    // inserted.
    auto connection = NV_TRY(lock());
    return prefixed("falha ao renomear o falante: ",
                    connection->run("INSERT INTO speakers (meeting_id, speaker_key, display_name) VALUES (?1, ?2, ?3) "
                                    "ON CONFLICT(meeting_id, speaker_key) DO UPDATE SET display_name = "
                                    "excluded.display_name",
                                    meeting_id, speaker_key, display_name));
}

// --- minutes ------------------------------------------------------------------------

Result<std::optional<MinutesRecord>> MeetingStore::get_minutes(std::string_view meeting_id) {
    auto connection = NV_TRY(lock());
    // Exactly one version is canonical after every successful save; should a failed save have
    // left several, the explicit order makes the highest version win.
    auto statement = NV_TRY(connection->prepare(
        "SELECT version, markdown, created_at, edited FROM minutes WHERE meeting_id = ?1 AND canonical = 1 "
        "ORDER BY version, id"));
    NV_TRY_STATUS(statement.bind(1, meeting_id));
    auto rows = NV_TRY(statement.collect(map_minutes));
    if (rows.empty()) return std::optional<MinutesRecord>();
    // Rows are in ascending order, so the last is the highest: with versions 2 and 3 both marked,
    // 3 is returned.
    return std::optional<MinutesRecord>(std::move(rows.back()));
}

Result<MinutesRecord> MeetingStore::save_minutes(std::string_view meeting_id, std::string_view markdown,
                                                 MinutesAuthor author) {
    const bool edited = author == MinutesAuthor::Edited;
    // Taken before the lock, so time spent waiting for it is not counted in the timestamp.
    std::string created_at = gate::clock::now_iso8601_utc();
    // Held across the four statements, so no other statement of the process falls between them,
    // and one transaction: a failure after the old version lost its mark must not leave none.
    auto connection = NV_TRY(lock());
    // Declared after `connection`, so a rollback on early return runs while the lock is held. The
    // write lock it takes also stops another process from claiming the same version number between
    // the read and the insert.
    auto transaction = NV_TRY(connection->begin());

    // With no minutes yet MAX is NULL, so the result is 0 + 1 = 1; with versions 1 to 3 it is 4.
    auto next = NV_TRY(connection->prepare("SELECT COALESCE(MAX(version), 0) + 1 FROM minutes WHERE meeting_id = ?1"));
    NV_TRY_STATUS(next.bind(1, meeting_id));
    if (!NV_TRY(next.step())) return failure(std::string("a consulta não retornou nenhuma linha"));
    std::int64_t version = NV_TRY(next.integer(0));

    // Must precede the insert: run afterwards, it would clear the mark of the new version too.
    NV_TRY_STATUS(connection->run("UPDATE minutes SET canonical = 0 WHERE meeting_id = ?1", meeting_id));
    NV_TRY_STATUS(prefixed("falha ao salvar a ata: ",
                           connection->run("INSERT INTO minutes (meeting_id, version, markdown, canonical, created_at, "
                                           "edited) VALUES (?1, ?2, ?3, 1, ?4, ?5)",
                                           meeting_id, version, markdown, created_at, edited)));
    // The status condition leaves meetings in any other state alone, so editing the minutes of a
    // 'ready' meeting matches no row here and the save still succeeds.
    NV_TRY_STATUS(connection->run("UPDATE meetings SET status = 'ready' WHERE id = ?1 AND status = 'processing'",
                                  meeting_id));
    NV_TRY_STATUS(prefixed("falha ao salvar a ata: ", transaction.commit()));
    // Built from the values just written, without reading the row back, and only after the commit
    // succeeded, so a caller never receives a version that was rolled back.
    return MinutesRecord{version, std::string(markdown), std::move(created_at), edited};
}

} // namespace norvalesk::meetings
