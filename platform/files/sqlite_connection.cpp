/*
 * Wraps SQLite's C calls so that failures to open, prepare, bind or step arrive as SqliteError
 * with a code and a text. A connection prepares statements; values are bound first, then step() or
 * run() executes, and columns are read while a row is current. Statements keep the raw connection
 * pointer for their messages, so the connection must outlive them.
 */
#include "platform/files/sqlite_connection.hpp"

#include <cstring>

namespace tavo {

bool SqliteError::is_busy() const {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string sqlite_failure_text(sqlite3* connection, int code) {
    // sqlite3_errmsg tells of the connection's latest call, so this must run before another one.
    // Without a connection just the code can be explained.
    std::string text = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
    const int primary = code & 0xff;
    const bool from_the_system = primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR ||
                                 primary == SQLITE_READONLY || primary == SQLITE_PERM;
    if (connection && from_the_system) {
        if (const int system_error = sqlite3_system_errno(connection); system_error != 0) {
            text += " (";
            text += std::strerror(system_error);
            text += ")";
        }
    }
    return text;
}

SqliteConnection::SqliteConnection(const std::filesystem::path& file, int flags) {
    sqlite3* raw = nullptr;
    const int result = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    connection_.reset(raw);  // closed even when opening failed
    if (result != SQLITE_OK) {
        throw SqliteError(result, sqlite_failure_text(raw, result));
    }
    // From here results carry extended codes, which is why comparisons mask with 0xff.
    sqlite3_extended_result_codes(raw, 1);
}

void SqliteConnection::set_busy_timeout(int milliseconds) {
    sqlite3_busy_timeout(connection_.get(), milliseconds);
}

void SqliteConnection::execute(const char* sql) {
    const int result = sqlite3_exec(connection_.get(), sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        throw SqliteError(result, sqlite_failure_text(connection_.get(), result));
    }
}

SqliteStatement SqliteConnection::prepare(std::string_view sql) const {
    return SqliteStatement(connection_.get(), sql);
}

bool SqliteConnection::read_only() const {
    return sqlite3_db_readonly(connection_.get(), "main") == 1;
}

SqliteStatement::SqliteStatement(sqlite3* connection, std::string_view sql)
    : connection_(connection) {
    sqlite3_stmt* raw = nullptr;
    // The length is passed because a string_view need not end in a zero byte.
    const int result =
        sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    statement_.reset(raw);
    check(result);
}

void SqliteStatement::check(int result) const {
    if (result != SQLITE_OK) {
        throw SqliteError(result, sqlite_failure_text(connection_, result));
    }
}

void SqliteStatement::bind_text(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before step().
    // Parameters count from 1, columns from 0.
    check(sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}

void SqliteStatement::bind_integer(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_.get(), index, value));
}

void SqliteStatement::bind_real(int index, double value) {
    check(sqlite3_bind_double(statement_.get(), index, value));
}

bool SqliteStatement::step() {
    const int result = sqlite3_step(statement_.get());
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    throw SqliteError(result, sqlite_failure_text(connection_, result));
}

void SqliteStatement::run() {
    // Stepping to the end completes the statement, and outside a transaction that commits it.
    while (step()) {
    }
}

int SqliteStatement::column_type(int column) const {
    // Ask before reading the column as another type, since a conversion leaves this answer
    // undefined.
    return sqlite3_column_type(statement_.get(), column);
}

std::int64_t SqliteStatement::column_integer(int column) const {
    return sqlite3_column_int64(statement_.get(), column);
}

double SqliteStatement::column_real(int column) const {
    return sqlite3_column_double(statement_.get(), column);
}

std::string SqliteStatement::column_text(int column) const {
    // Text comes before the size, since fetching it may convert the value and change its byte
    // count. The size keeps embedded zero bytes; a NULL column gives an empty string.
    const auto* text = sqlite3_column_text(statement_.get(), column);
    const int size = sqlite3_column_bytes(statement_.get(), column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                : std::string();
}

}  // namespace tavo
