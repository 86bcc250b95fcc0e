/*
 * Wraps SQLite's C handles in objects that release them, and turns its error codes into failures
 * carrying SQLite's message. A connection hands out statements and transactions that borrow its
 * handle, so they should end before it does. A statement is bound, stepped row by row and read
 * between steps. A transaction is undone on destruction unless its commit succeeded.
 */
#include "meetings/sqlite_connection.hpp"

#include "support/text.hpp"

#include <sqlite3.h>

#include <utility>

namespace norvalesk::meetings {

namespace {

std::string_view type_name(int type) {
    switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
    }
}

} // namespace

// --- statement ----------------------------------------------------------------------

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_connection(other.m_connection), m_statement(std::exchange(other.m_statement, nullptr)) {}

// A moved-from statement holds null, so the handle is finalised once.
SqliteStatement::~SqliteStatement() {
    if (m_statement) sqlite3_finalize(m_statement);
}

// The message belongs to the connection and a later call can replace it, so it is fetched right
// after the failing one.
Status SqliteStatement::checked(int code) const {
    if (code == SQLITE_OK) return {};
    return failure(sqlite3_errmsg(m_connection));
}

Status SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the view may die afterwards.
    // Parameter indexes start at 1, whereas the column indexes of the read methods start at 0.
    return checked(sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status SqliteStatement::bind(int index, const std::optional<std::string>& text) {
    if (!text) return checked(sqlite3_bind_null(m_statement, index));
    return bind(index, std::string_view(*text));
}

Status SqliteStatement::bind(int index, std::int64_t value) {
    return checked(sqlite3_bind_int64(m_statement, index, value));
}

// True means a row is ready to read, false that the statement has finished.
Result<bool> SqliteStatement::step() {
    int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    return failure(sqlite3_errmsg(m_connection));
}

Status SqliteStatement::run() {
    // Rows are stepped over and dropped, so a statement that returns some still runs to its end.
    while (NV_TRY(step())) {
    }
    return {};
}

std::string SqliteStatement::type_mismatch(int column, std::string_view expected) const {
    const char* name = sqlite3_column_name(m_statement, column);
    return concat("tipo de coluna inválido ", type_name(sqlite3_column_type(m_statement, column)), " no índice ",
                  std::to_string(column), ", nome ", name ? name : "?", " (esperado ", expected, ")");
}

Status SqliteStatement::read(int column, std::string& out) const {
    // Checked first because SQLite would otherwise convert silently, for example the integer 5
    // into the text "5".
    if (sqlite3_column_type(m_statement, column) != SQLITE_TEXT) return failure(type_mismatch(column, "TEXT"));
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    // The length is asked for after the text, since fetching the text may convert it and change
    // its size. Using it also keeps text with embedded zero bytes whole.
    out.assign(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
    return {};
}

Status SqliteStatement::read(int column, std::optional<std::string>& out) const {
    // NULL is accepted only through this overload; the plain ones report it as a type mismatch.
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL) {
        out.reset();
        return {};
    }
    return read(column, out.emplace());
}

Status SqliteStatement::read(int column, std::int64_t& out) const {
    if (sqlite3_column_type(m_statement, column) != SQLITE_INTEGER) return failure(type_mismatch(column, "INTEGER"));
    out = sqlite3_column_int64(m_statement, column);
    return {};
}

Status SqliteStatement::read(int column, bool& out) const {
    std::int64_t value = 0;
    NV_TRY_STATUS(read(column, value));
    // Any nonzero integer reads as true, so 2 does too; a text column fails in the integer read
    // above.
    out = value != 0;
    return {};
}

// Turns the out-parameter reads into returned values; T selects the read overload and with it the
// accepted column type.
template<typename T>
static Result<T> read_value(const SqliteStatement& statement, int column) {
    T value{};
    NV_TRY_STATUS(statement.read(column, value));
    return value;
}

Result<std::string> SqliteStatement::text(int column) const { return read_value<std::string>(*this, column); }

Result<std::optional<std::string>> SqliteStatement::optional_text(int column) const {
    return read_value<std::optional<std::string>>(*this, column);
}

Result<std::int64_t> SqliteStatement::integer(int column) const { return read_value<std::int64_t>(*this, column); }

// --- transaction --------------------------------------------------------------------

namespace {

Status run_plain(sqlite3* connection, const char* sql) {
    char* message = nullptr;
    int code = sqlite3_exec(connection, sql, nullptr, nullptr, &message);
    if (code == SQLITE_OK) return {};
    // Copied before the free below, because SQLite allocated the message and it must go back
    // through sqlite3_free.
    std::string text = message ? message : sqlite3_errmsg(connection);
    sqlite3_free(message);
    return failure(std::move(text));
}

// One name serves every level: savepoints end in the reverse order they began, and SQLite's
// RELEASE and ROLLBACK TO act on the newest savepoint of the name.
constexpr const char* savepoint_begin = "SAVEPOINT norvalesk_nested";
// Releasing a nested savepoint only merges its work into the enclosing transaction; the work lasts
// only if the outermost commit succeeds.
constexpr const char* savepoint_release = "RELEASE norvalesk_nested";
// ROLLBACK TO undoes the work but leaves the savepoint open, so the RELEASE is needed to remove
// it.
constexpr const char* savepoint_rollback = "ROLLBACK TO norvalesk_nested; RELEASE norvalesk_nested";

} // namespace

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr)), m_level(other.m_level) {}

SqliteTransaction::~SqliteTransaction() {
    // A failed statement may already have ended the whole transaction, savepoints included; then
    // there is nothing left to roll back.
    if (!m_connection || sqlite3_get_autocommit(m_connection)) return;
    (void)run_plain(m_connection, m_level == Level::Savepoint ? savepoint_rollback : "ROLLBACK");
}

Status SqliteTransaction::commit() {
    // A null handle marks a transaction that was committed or moved away, so a second commit fails
    // here.
    if (!m_connection) return failure("a transação já terminou");
    auto committed = run_plain(m_connection, m_level == Level::Savepoint ? savepoint_release : "COMMIT");
    // A commit refused (busy, say) leaves the transaction open: the destructor rolls it back.
    if (committed) m_connection = nullptr;
    return committed;
}

// --- connection ---------------------------------------------------------------------

Result<SqliteConnection> SqliteConnection::open(const std::filesystem::path& path, int flags) {
    sqlite3* connection = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &connection, flags, nullptr);
    if (code != SQLITE_OK) {
        // SQLite hands back a handle even when the open fails; it carries the message.
        std::string text = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
        // The message was copied first because closing releases the handle that owns it. Closing a
        // null handle does nothing.
        sqlite3_close_v2(connection);
        return failure(std::move(text));
    }
    return SqliteConnection(connection);
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
        // The old handle is closed before it is replaced, or it would leak. sqlite3_close_v2 puts
        // off the real close while statements are still unfinalised.
        if (m_connection) sqlite3_close_v2(m_connection);
        m_connection = std::exchange(other.m_connection, nullptr);
    }
    return *this;
}

SqliteConnection::~SqliteConnection() {
    if (m_connection) sqlite3_close_v2(m_connection);
}

Status SqliteConnection::execute(const std::string& sql) { return run_plain(m_connection, sql.c_str()); }

Result<SqliteTransaction> SqliteConnection::begin() {
    // Autocommit is off inside an open transaction, where SQLite refuses another BEGIN. So a first
    // begin opens the transaction, and a second one made before it ends gets a savepoint.
    if (!sqlite3_get_autocommit(m_connection)) {
        NV_TRY_STATUS(run_plain(m_connection, savepoint_begin));
        return SqliteTransaction(m_connection, SqliteTransaction::Level::Savepoint);
    }
    // IMMEDIATE takes the write lock now, so a competing writer shows up here and not at a later
    // write.
    NV_TRY_STATUS(run_plain(m_connection, "BEGIN IMMEDIATE"));
    return SqliteTransaction(m_connection, SqliteTransaction::Level::Outermost);
}

Result<SqliteStatement> SqliteConnection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // The length is passed because a view need not end in a zero byte. Only the first statement of
    // the text is compiled; what follows it is ignored.
    int code = sqlite3_prepare_v2(m_connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement);
        return failure(sqlite3_errmsg(m_connection));
    }
    return SqliteStatement(m_connection, statement);
}

std::int64_t SqliteConnection::last_insert_rowid() const { return sqlite3_last_insert_rowid(m_connection); }

std::string SqliteConnection::error_text() const { return sqlite3_errmsg(m_connection); }

void SqliteConnection::enable_extended_result_codes() { sqlite3_extended_result_codes(m_connection, 1); }

// SQLite retries a locked database for up to about this long before it reports busy.
void SqliteConnection::set_busy_timeout_ms(int milliseconds) { sqlite3_busy_timeout(m_connection, milliseconds); }

} // namespace norvalesk::meetings
