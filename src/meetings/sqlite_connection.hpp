#pragma once

#include "support/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace norvalesk::meetings {

// One prepared statement; numbered parameters start at 1, result columns at 0.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    ~SqliteStatement();

    [[nodiscard]] Status bind(int index, std::string_view text);
    [[nodiscard]] Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    [[nodiscard]] Status bind(int index, const std::optional<std::string>& text);
    [[nodiscard]] Status bind(int index, std::int64_t value);
    [[nodiscard]] Status bind_flag(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }

    // True while a row is ready to read, false once the statement is done.
    [[nodiscard]] Result<bool> step();
    // Steps to the end, for statements that give no rows.
    [[nodiscard]] Status run();

    // Column readers refuse a value of another type, NULL included, as the row's failure.
    [[nodiscard]] Result<std::string> text(int column) const;
    [[nodiscard]] Result<std::optional<std::string>> optional_text(int column) const;
    [[nodiscard]] Result<std::int64_t> integer(int column) const;

    // The same readers into an existing field, sparing a copy of each value on the hot paths.
    [[nodiscard]] Status read(int column, std::string& out) const;
    [[nodiscard]] Status read(int column, std::optional<std::string>& out) const;
    [[nodiscard]] Status read(int column, std::int64_t& out) const;
    // Any value but 0 is true.
    [[nodiscard]] Status read(int column, bool& out) const;

    // Every row through `map` (a function of the statement giving Result<T>); the first row
    // that fails to read ends the collection with its text.
    // `expected_rows` only sizes the list up front.
    template<typename Map>
    auto collect(Map map, std::size_t expected_rows = 0)
        -> Result<std::vector<typename std::invoke_result_t<Map, const SqliteStatement&>::value_type>> {
        std::vector<typename std::invoke_result_t<Map, const SqliteStatement&>::value_type> rows;
        rows.reserve(expected_rows);
        while (NV_TRY(step())) {
            auto row = map(*this);
            if (!row) return failure(std::move(row.error()));
            rows.push_back(std::move(*row));
        }
        return rows;
    }

private:
    friend class SqliteConnection;
    SqliteStatement(sqlite3* connection, sqlite3_stmt* statement) : m_connection(connection), m_statement(statement) {}

    [[nodiscard]] Status checked(int code) const;
    [[nodiscard]] std::string type_mismatch(int column, std::string_view expected) const;

    sqlite3* m_connection;
    sqlite3_stmt* m_statement;
};

class SqliteConnection;

// One transaction, rolled back when it goes out of scope without a commit, so a write of several
// statements that fails half-way leaves the database as it was. Begun inside an open transaction it
// is a savepoint of it: its commit hands its writes to the enclosing one, its rollback undoes only them.
class SqliteTransaction {
public:
    SqliteTransaction(SqliteTransaction&& other) noexcept;
    SqliteTransaction& operator=(SqliteTransaction&&) = delete;
    SqliteTransaction(const SqliteTransaction&) = delete;
    ~SqliteTransaction();

    [[nodiscard]] Status commit();

private:
    friend class SqliteConnection;
    enum class Level { Outermost, Savepoint };
    SqliteTransaction(sqlite3* connection, Level level) : m_connection(connection), m_level(level) {}

    sqlite3* m_connection; // null once committed or rolled back
    Level m_level;
};

// The one database connection; closed when destroyed.
class SqliteConnection {
public:
    // Opens with `flags` (the sqlite3_open_v2 bits); the error is SQLite's own text.
    [[nodiscard]] static Result<SqliteConnection> open(const std::filesystem::path& path, int flags);

    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    ~SqliteConnection();

    // Runs one or more statements that give no rows the caller needs.
    [[nodiscard]] Status execute(const std::string& sql);
    [[nodiscard]] Result<SqliteStatement> prepare(std::string_view sql);
    // Runs one statement that gives no rows, binding each value in turn from ?1 on (a bool as 0 or 1).
    template<typename... Values>
    [[nodiscard]] Status run(std::string_view sql, const Values&... values) {
        auto statement = NV_TRY(prepare(sql));
        int index = 0;
        Status bound;
        ((bound = bound ? bind_value(statement, ++index, values) : bound), ...);
        NV_TRY_STATUS(bound);
        return statement.run();
    }
    // BEGIN IMMEDIATE: the write lock is taken at once, so no statement inside fails to get it later.
    // Inside an open transaction, a SAVEPOINT instead, so callers that group several writes compose.
    [[nodiscard]] Result<SqliteTransaction> begin();
    [[nodiscard]] std::int64_t last_insert_rowid() const;
    [[nodiscard]] std::string error_text() const;

    void enable_extended_result_codes();
    void set_busy_timeout_ms(int milliseconds);

private:
    explicit SqliteConnection(sqlite3* connection) : m_connection(connection) {}

    template<typename Value>
    [[nodiscard]] static Status bind_value(SqliteStatement& statement, int index, const Value& value) {
        if constexpr (std::is_same_v<Value, bool>) return statement.bind_flag(index, value);
        else return statement.bind(index, value);
    }

    sqlite3* m_connection;
};

} // namespace norvalesk::meetings
