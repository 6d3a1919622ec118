#pragma once
// Owning wrappers for an SQLite connection and its prepared statements.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavo {

// An SQLite failure: the result code (primary code in `code & 0xff`) and SQLite's own words.
class SqliteError : public std::runtime_error {
  public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code(code) {}
    // True for failures that go away when another connection lets go (busy or locked).
    bool is_busy() const;

    int code;
};

struct SqliteCloser {
    void operator()(sqlite3* connection) const noexcept { sqlite3_close_v2(connection); }
};
struct SqliteFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};

// One prepared statement; parameters are bound, never pasted into the text. Indexes start at 1
// for parameters (as SQLite counts them) and at 0 for result columns.
class SqliteStatement {
  public:
    SqliteStatement(sqlite3* connection, std::string_view sql);

    void bind_text(int index, std::string_view text);
    void bind_integer(int index, std::int64_t value);
    void bind_real(int index, double value);

    // Runs to the next row: true when a row is ready, false when the statement is done.
    bool step();
    // Runs a statement that yields no rows.
    void run();

    int column_type(int column) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, ...
    std::int64_t column_integer(int column) const;
    double column_real(int column) const;
    std::string column_text(int column) const;

  private:
    void check(int result) const;

    sqlite3* connection_;
    std::unique_ptr<sqlite3_stmt, SqliteFinalizer> statement_;
};

class SqliteConnection {
  public:
    // Opens (and by default creates) the database file; throws SqliteError naming the reason.
    // Opening is lazy in SQLite: a file that is not a database fails at its first statement.
    explicit SqliteConnection(const std::filesystem::path& file,
                              int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);

    // Waits up to this long for another connection's lock before a statement fails as busy.
    void set_busy_timeout(int milliseconds);
    // Runs one or more statements that take no parameters (schema, pragmas, transactions).
    void execute(const char* sql);
    SqliteStatement prepare(std::string_view sql) const;
    // True when SQLite could open the file for reading only.
    bool read_only() const;

    sqlite3* get() const { return connection_.get(); }

  private:
    std::unique_ptr<sqlite3, SqliteCloser> connection_;
};

// SQLite's message for the connection's last failure, with the system's reason when it has one.
std::string sqlite_failure_text(sqlite3* connection, int code);

}  // namespace tavo
