/*
 * Stores each preference as a row holding a kind and a value, and turns database failures into
 * absent results and a log line. The constructor opens and checks the file, and swaps a corrupt
 * one for a fresh store. Reads, writes and deletes first go through ready(), which finishes the
 * setup if a lock stopped it earlier. Database errors go to fail(), which decides whether the
 * connection survives; once connection_ is null, nothing after construction reopens it.
 */
#include "platform/files/preference_store.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <variant>

#include "platform/files/sqlite_connection.hpp"

namespace tavo {

namespace {

constexpr int busy_timeout_milliseconds = 200;
// These words are saved in the rows, so changing one makes existing values of that kind
// unreadable.
constexpr const char* kind_int = "int";
constexpr const char* kind_float = "float";
constexpr const char* kind_text = "text";

}  // namespace

struct PreferenceStore::Stored {
    std::string kind;
    std::variant<std::monostate, std::int64_t, double, std::string> value;
};

// The int a row holds when it is one this store could have written.
std::optional<int> PreferenceStore::int_of(const Stored& stored) {
    // The range check precedes the narrowing: 3000000000 fits the 64-bit column but not a 32-bit
    // int, so it reads as absent.
    const auto* value = std::get_if<std::int64_t>(&stored.value);
    if (stored.kind != kind_int || !value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

PreferenceStore::PreferenceStore(std::filesystem::path file,
                                 std::function<void(const std::string&)> log)
    : file_(std::move(file)), log_(std::move(log)) {
    // fail() marks corruption just while this flag is set. It is off again before the replacement
    // opens, so a second corrupt file is reported instead of starting another replacement.
    opening_ = true;
    open();
    opening_ = false;
    if (corrupt_) {
        replace_corrupt_file();
    }
}

bool PreferenceStore::open() {
    try {
        connection_ = std::make_unique<SqliteConnection>(file_);
        connection_->set_busy_timeout(busy_timeout_milliseconds);
        connection_->execute("PRAGMA synchronous = FULL");
        // SQLite can fall back to a read-only handle when the file refuses writing, so success in
        // opening proves nothing about sets.
        if (connection_->read_only()) {
            connection_.reset();
            report("the file is read-only");
            return false;
        }
    } catch (const SqliteError& error) {
        fail(error);
        return false;
    } catch (const std::exception& error) {
        connection_.reset();
        report(error.what());
        return false;
    }
    return ready();
}

// Moves the corrupt file (and any journal of it) aside under a name no earlier one took, then
// starts afresh; the old bytes stay for whoever wants to look at them.
void PreferenceStore::replace_corrupt_file() {
    connection_.reset();
    schema_ready_ = false;
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::filesystem::path aside;
    std::error_code error;
    // The empty path forces a first round; if that name is taken, the second round ends it in -2,
    // the third in -3.
    for (int attempt = 1; aside.empty() || std::filesystem::exists(aside, error); ++attempt) {
        aside = file_.string() + ".corrupt-" + stamp +
                (attempt > 1 ? "-" + std::to_string(attempt) : std::string());
    }
    // The database moves first: if that fails, its journal still lies beside it under the matching
    // name.
    std::filesystem::rename(file_, aside, error);
    if (error) {
        report("the file is corrupt and cannot be moved aside: " + error.message());
        return;
    }
    // A journal left under the old name could be taken by SQLite for one of the fresh file.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::filesystem::path sibling = file_.string() + suffix;
        if (std::filesystem::exists(sibling, error)) {
            std::filesystem::rename(sibling, aside.string() + suffix, error);
        }
    }
    corrupt_ = false;
    say("Preferences file " + file_.string() + " was corrupt: kept as " + aside.string() +
        ", starting with a fresh store");
    open();
}

PreferenceStore::~PreferenceStore() = default;

// Creates the table, then proves the file can take a write: a header change inside a transaction
// that is rolled back needs the journal, which a read-only folder refuses. A busy file leaves the
// work for the next operation.
bool PreferenceStore::ready() const {
    if (!connection_) {
        return false;
    }
    if (schema_ready_) {
        return true;
    }
    try {
        // A damaged page anywhere shows here, not only when a read happens to meet it.
        auto check = connection_->prepare("PRAGMA quick_check");
        // A sound database answers with the single row ok. Other text is raised as SQLITE_CORRUPT,
        // to take the same path through fail() as damage SQLite reports itself.
        if (check.step() && check.column_text(0) != "ok") {
            throw SqliteError(SQLITE_CORRUPT, "the database is damaged: " + check.column_text(0));
        }
        // The value column has no declared type, so SQLite keeps integers, reals and texts as they
        // were bound.
        connection_->execute(
            "CREATE TABLE IF NOT EXISTS preferences ("
            "key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value)");
        auto version = connection_->prepare("PRAGMA user_version");
        const std::int64_t user_version = version.step() ? version.column_integer(0) : 0;
        // IMMEDIATE takes the write lock now, so another process's lock shows here. The version is
        // written back unchanged.
        connection_->execute("BEGIN IMMEDIATE");
        try {
            connection_->execute(("PRAGMA user_version = " + std::to_string(user_version)).c_str());
        } catch (...) {
            // The raw call ignores its own result, so the first error is the one rethrown.
            sqlite3_exec(connection_->get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        connection_->execute("ROLLBACK");
        // Set last: after a lock or a full disk it stays false, and the next operation repeats the
        // whole check.
        schema_ready_ = true;
        return true;
    } catch (const SqliteError& error) {
        fail(error);
        return false;
    }
}

void PreferenceStore::fail(const SqliteError& error) const {
    // Extended codes keep the primary code in the low byte: 517 & 0xff is 5, SQLITE_BUSY. Busy and
    // full may pass, so those keep the connection. The callers' statements are local to their try
    // blocks and gone before the connection is closed here.
    const int primary = error.code & 0xff;
    if (!error.is_busy() && primary != SQLITE_FULL) {
        connection_.reset();  // nothing more will work on this file
    }
    if (opening_ && (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)) {
        corrupt_ = true;  // replaced once the opening is over; that says so in the log
        return;
    }
    report(error.what());
}

// reported_ is never cleared, so the log gets one failure line per store. The corrupt-file notice
// calls say() directly and does not use it up.
void PreferenceStore::report(const std::string& reason) const {
    if (reported_) {
        return;
    }
    reported_ = true;
    say("Preferences unavailable: " + file_.string() + ": " + reason);
}

void PreferenceStore::say(const std::string& line) const {
    if (!log_) {
        return;
    }
    try {
        log_(line);
    } catch (...) {
        // A failing log sink must not take the store down with it.
    }
}

std::optional<PreferenceStore::Stored> PreferenceStore::read(const std::string& key) const {
    if (!ready()) {
        return std::nullopt;
    }
    try {
        auto select = connection_->prepare("SELECT kind, value FROM preferences WHERE key = ?1");
        select.bind_text(1, key);
        if (!select.step()) {
            return std::nullopt;
        }
        Stored stored{select.column_text(0), std::monostate{}};
        // Goes by the type actually stored, because SQLite's column readers would convert a
        // mismatch silently.
        switch (select.column_type(1)) {
            case SQLITE_INTEGER:
                stored.value = select.column_integer(1);
                break;
            case SQLITE_FLOAT:
                stored.value = select.column_real(1);
                break;
            case SQLITE_TEXT:
                stored.value = select.column_text(1);
                break;
            default:
                break;
        }
        return stored;
    } catch (const SqliteError& error) {
        fail(error);
    } catch (const std::exception& error) {
        report(error.what());
    }
    return std::nullopt;
}

// bind fills ?3, the one part whose type differs. Kind and value change in one statement, so a
// set_text over an int leaves no mixed row.
template <typename Bind>
void PreferenceStore::write(const std::string& key, const char* kind, Bind bind) {
    if (!ready()) {
        return;
    }
    try {
        auto upsert = connection_->prepare(
            "INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
        upsert.bind_text(1, key);
        upsert.bind_text(2, kind);
        bind(upsert);
        upsert.run();
    } catch (const SqliteError& error) {
        fail(error);
    } catch (const std::exception& error) {
        report(error.what());
    }
}

void PreferenceStore::set_int(const std::string& key, int value) {
    write(key, kind_int, [value](SqliteStatement& statement) { statement.bind_integer(3, value); });
}

void PreferenceStore::set_float(const std::string& key, float value) {
    write(key, kind_float, [value](SqliteStatement& statement) {
        statement.bind_real(3, static_cast<double>(value));
    });
}

void PreferenceStore::set_text(const std::string& key, const std::string& value) {
    write(key, kind_text, [&value](SqliteStatement& statement) { statement.bind_text(3, value); });
}

std::optional<int> PreferenceStore::get_int(const std::string& key) const {
    const auto stored = read(key);
    return stored ? int_of(*stored) : std::nullopt;
}

std::optional<float> PreferenceStore::get_float(const std::string& key) const {
    const auto stored = read(key);
    if (!stored) {
        return std::nullopt;
    }
    // Large ints may round: 16777217 becomes 16777216.
    if (stored->kind == kind_int) {
        const auto value = int_of(*stored);
        return value ? std::optional<float>(static_cast<float>(*value)) : std::nullopt;
    }
    if (stored->kind != kind_float) {
        return std::nullopt;
    }
    if (std::holds_alternative<std::monostate>(stored->value)) {
        return std::numeric_limits<float>::quiet_NaN();  // SQLite keeps a NaN as NULL
    }
    const auto* value = std::get_if<double>(&stored->value);
    if (!value) {
        return std::nullopt;
    }
    // 1e39 is refused, FLT_MAX being about 3.4e38, while a stored infinity passes and stays
    // infinite.
    if (std::isfinite(*value) && std::fabs(*value) > static_cast<double>(FLT_MAX)) {
        return std::nullopt;  // another writer stored a double no float can hold
    }
    return static_cast<float>(*value);
}

std::optional<std::string> PreferenceStore::get_text(const std::string& key) const {
    auto stored = read(key);
    if (!stored || stored->kind != kind_text) {
        return std::nullopt;
    }
    if (auto* value = std::get_if<std::string>(&stored->value)) {
        return std::move(*value);
    }
    return std::nullopt;
}

// True for a row of whatever kind, even one whose value the getters refuse; false also when
// reading fails.
bool PreferenceStore::has_key(const std::string& key) const {
    return read(key).has_value();
}

void PreferenceStore::delete_key(const std::string& key) {
    if (!ready()) {
        return;
    }
    try {
        auto remove = connection_->prepare("DELETE FROM preferences WHERE key = ?1");
        remove.bind_text(1, key);
        remove.run();
    } catch (const SqliteError& error) {
        fail(error);
    } catch (const std::exception& error) {
        report(error.what());
    }
}

}  // namespace tavo
