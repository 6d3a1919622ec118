/*
 * Checks a typed key and value store kept in an SQLite file against what can happen to that file:
 * reopening, a second connection, rows of odd shape, corruption, missing permissions and locks.
 * The tests give the store a path and usually a log sink, call its sets and gets, and then look at
 * the file from outside, through a second store, a raw connection or its bytes. The log is part of
 * the checked behaviour: ordinary use expects no line, and trouble a single line per store. The
 * object collecting the lines has to outlive the store that writes to it.
 */
#include "platform/files/preference_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/files/temporary_folder.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

// Collects what the store logs, so that a test can count and search the lines.
struct LogLines {
    std::vector<std::string> lines;
    std::function<void(const std::string&)> sink() {
        // Captures this, so the LogLines must stay in place, neither moved nor destroyed, while a
        // store holds the sink.
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// Binary mode and stream buffer iterators keep NUL bytes and line ends, so two results can be
// compared byte for byte.
std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's content; the temporary stream closes at the end of the statement, so the
// bytes are written out before the next step.
void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// A second, raw connection to the same file: another process's view of it.
struct RawConnection {
    explicit RawConnection(const std::filesystem::path& file) {
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        // SQLite usually hands back a connection even when opening fails, so it is stored for
        // closing whatever the result.
        connection.reset(raw);
    }
    void execute(const std::string& sql) {
        char* message = nullptr;
        // Runs all the statements in the text, so a whole batch from BEGIN to COMMIT can go in one
        // call.
        const int result = sqlite3_exec(connection.get(), sql.c_str(), nullptr, nullptr, &message);
        EXPECT_EQ(result, SQLITE_OK) << sql << ": " << (message ? message : "");
        // The message is allocated by SQLite and must be freed by it; freeing null does nothing.
        sqlite3_free(message);
    }
    // Lets unique_ptr close the connection, which also rolls back a transaction still open and so
    // drops its lock.
    struct Closer {
        void operator()(sqlite3* connection) const { sqlite3_close(connection); }
    };
    std::unique_ptr<sqlite3, Closer> connection;
};

// Gives each test a folder and a log of its own. Both are built before the test body and destroyed
// after it, so stores local to the body are closed while the folder and the log still exist.
class PreferenceStoreTest : public ::testing::Test {
  protected:
    // Just the path: no file is there until a test or a store makes one.
    std::filesystem::path file() const { return folder.path() / "preferences.sqlite3"; }
    TemporaryFolder folder;
    LogLines log;
};

// ---- Round trips: each value reads back exactly, in the same store, in a second store open at
// the same time (the write is committed, not held in a transaction), and after a reopen.

TEST_F(PreferenceStoreTest, IntsRoundTripAndOutliveTheStore) {
    const std::vector<int> values = {
        0, 1, -1, 42, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    {
        PreferenceStore store(file(), log.sink());
        // Opened before the values are set, so it must see writes made after it connected.
        PreferenceStore reader(file(), log.sink());
        for (std::size_t index = 0; index < values.size(); ++index) {
            const std::string key = "int" + std::to_string(index);
            store.set_int(key, values[index]);
            EXPECT_EQ(store.get_int(key), values[index]) << key;
            EXPECT_EQ(reader.get_int(key), values[index]) << key;
        }
    }
    PreferenceStore reopened(file(), log.sink());
    for (std::size_t index = 0; index < values.size(); ++index) {
        EXPECT_EQ(reopened.get_int("int" + std::to_string(index)), values[index]) << index;
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PreferenceStoreTest, FloatsRoundTripBitForBit) {
    const std::vector<float> values = {0.0f,
                                       -0.0f,
                                       1.0f,
                                       -2.5f,
                                       0.1f,
                                       1e-30f,
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::lowest(),
                                       std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity()};
    {
        PreferenceStore store(file(), log.sink());
        for (std::size_t index = 0; index < values.size(); ++index) {
            store.set_float("float" + std::to_string(index), values[index]);
        }
        // Kept out of the list because NaN is unequal to itself and would fail the comparison
        // below.
        store.set_float("nan", std::numeric_limits<float>::quiet_NaN());
    }
    PreferenceStore reopened(file(), log.sink());
    for (std::size_t index = 0; index < values.size(); ++index) {
        const auto read = reopened.get_float("float" + std::to_string(index));
        ASSERT_TRUE(read.has_value()) << index;
        EXPECT_EQ(*read, values[index]) << index;
        // 0.0f == -0.0f holds, so the comparison above cannot tell the two apart; the sign bit
        // can.
        EXPECT_EQ(std::signbit(*read), std::signbit(values[index])) << index;
    }
    const auto nan = reopened.get_float("nan");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST_F(PreferenceStoreTest, TextsAndKeysRoundTripWhateverTheyHold) {
    struct Case {
        std::string key;
        std::string value;
    };
    // The case with NUL bytes gives its lengths because a plain literal would end at the first
    // NUL: three letters, the NUL and three more make 7 bytes, and the value's 4 end in a NUL.
    const std::vector<Case> cases = {
        {"IsLibLoaded", "1"},
        {"empty", ""},
        {"unicode ключ ✓", "héllo wörld ✓ 音楽"},
        {std::string("nul\0key", 7), std::string("a\0b\0", 4)},
        {"quote'); DROP TABLE preferences; --", "'; DELETE FROM preferences; --"},
        {"", "the empty key"},
        {"long", std::string(200000, 'x')},
    };
    {
        // Closed at the end of this block, so the checks below depend on the file and not on this
        // store.
        PreferenceStore store(file(), log.sink());
        for (const auto& entry : cases) {
            store.set_text(entry.key, entry.value);
        }
    }
    PreferenceStore reopened(file(), log.sink());
    for (const auto& entry : cases) {
        EXPECT_EQ(reopened.get_text(entry.key), entry.value) << entry.key;
        EXPECT_TRUE(reopened.has_key(entry.key)) << entry.key;
    }
    // Keys differing only after a NUL byte stay apart.
    EXPECT_FALSE(reopened.has_key("nul"));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PreferenceStoreTest, LaterSetReplacesValueAndType) {
    PreferenceStore store(file(), log.sink());
    store.set_int("GoToMain", 1);
    store.set_int("GoToMain", 0);
    EXPECT_EQ(store.get_int("GoToMain"), 0);
    store.set_text("GoToMain", "yes");
    // The key now holds a text, so the int set earlier must not show through: a key has one value
    // and one type.
    EXPECT_EQ(store.get_int("GoToMain"), std::nullopt);
    EXPECT_EQ(store.get_text("GoToMain"), "yes");
    store.set_float("GoToMain", 0.5f);
    // Opened while the first store is still open, so it sees the last value only if that was
    // committed.
    PreferenceStore reopened(file());
    EXPECT_EQ(reopened.get_text("GoToMain"), std::nullopt);
    EXPECT_EQ(reopened.get_float("GoToMain"), 0.5f);
}

// ---- Absent keys and deleting.

TEST_F(PreferenceStoreTest, AbsentAndDeletedKeysReadAsAbsent) {
    PreferenceStore store(file(), log.sink());
    EXPECT_TRUE(store.available());
    EXPECT_EQ(store.get_int("GoToMain"), std::nullopt);
    EXPECT_EQ(store.get_float("waitingTime"), std::nullopt);
    EXPECT_EQ(store.get_text("IsLibLoaded"), std::nullopt);
    EXPECT_FALSE(store.has_key("BackFromRecording"));
    // Deleting an absent key is quiet: the log is still empty at the end.
    store.delete_key("never there");

    store.set_int("kept", 3);
    store.set_float("gone", 2.0f);
    store.delete_key("gone");
    EXPECT_FALSE(store.has_key("gone"));
    EXPECT_EQ(store.get_float("gone"), std::nullopt);

    PreferenceStore reopened(file());
    EXPECT_FALSE(reopened.has_key("gone"));
    EXPECT_EQ(reopened.get_int("kept"), 3);
    EXPECT_TRUE(log.lines.empty());
}

// ---- Reading a value as another type than it was stored as.

TEST_F(PreferenceStoreTest, WrongTypeReadsAsAbsent) {
    PreferenceStore store(file(), log.sink());
    store.set_int("int", 7);
    store.set_float("float", 2.5f);
    store.set_text("text 2.5", "2.5");
    store.set_text("text 7", "7");
    store.set_text("text abc", "abc");

    struct Case {
        const char* key;
        std::optional<int> as_int;
        std::optional<float> as_float;
        std::optional<std::string> as_text;
    };
    // One direction converts: an int is readable as a float, 7 as 7.0. A float is not readable as
    // an int, and text is not parsed, so a stored text 7 is neither number.
    const std::vector<Case> cases = {
        {"int", 7, 7.0f, std::nullopt},
        {"float", std::nullopt, 2.5f, std::nullopt},
        {"text 2.5", std::nullopt, std::nullopt, "2.5"},
        {"text 7", std::nullopt, std::nullopt, "7"},
        {"text abc", std::nullopt, std::nullopt, "abc"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(store.get_int(entry.key), entry.as_int) << entry.key;
        EXPECT_EQ(store.get_float(entry.key), entry.as_float) << entry.key;
        EXPECT_EQ(store.get_text(entry.key), entry.as_text) << entry.key;
        // A wrong type hides the value but not the key.
        EXPECT_TRUE(store.has_key(entry.key)) << entry.key;
    }
}

// Rows another writer (the host shares the file) left in shapes this store never writes.
TEST_F(PreferenceStoreTest, ForeignRowsThatDoNotFitTheirKindReadAsAbsent) {
    { PreferenceStore create(file()); }
    // The table is already there, because a store was opened and closed on the file just above.
    RawConnection host(file());
    // A row is a key, a kind and a value. Two rows break a limit instead of a type: 5000000000 is
    // above the int maximum of 2147483647, and 1e300 is above the largest float, about 3.4e38.
    host.execute(
        "INSERT INTO preferences VALUES "
        "('int as text', 'int', 'abc'), ('int too big', 'int', 5000000000), "
        "('int as real', 'int', 2.5), ('float too big', 'float', 1e300), "
        "('float as text', 'float', '2.5'), ('text as int', 'text', 12), "
        "('odd kind', 'bool', 1), ('blob text', 'text', x'0102')");
    PreferenceStore store(file(), log.sink());
    // A row must be unreadable as all three types, even where its value would suit another kind:
    // the 12 stored as text is not given out as an int.
    for (const char* key : {"int as text", "int too big", "int as real", "float too big",
                            "float as text", "text as int", "odd kind", "blob text"}) {
        EXPECT_EQ(store.get_int(key), std::nullopt) << key;
        EXPECT_EQ(store.get_float(key), std::nullopt) << key;
        EXPECT_EQ(store.get_text(key), std::nullopt) << key;
    }
    EXPECT_TRUE(log.lines.empty());
}

// ---- Files the store cannot use: one log line, absent gets, dropped sets, file untouched.

void expect_unusable(PreferenceStore& store, const LogLines& log, const std::filesystem::path& file,
                     const std::string& reason) {
    EXPECT_FALSE(store.available());
    // The sets and the delete must be dropped without throwing, and the gets after them must find
    // nothing.
    store.set_int("GoToMain", 1);
    store.set_float("waitingTime", 2.0f);
    store.set_text("IsLibLoaded", "1");
    store.delete_key("GoToMain");
    EXPECT_EQ(store.get_int("GoToMain"), std::nullopt);
    EXPECT_EQ(store.get_float("waitingTime"), std::nullopt);
    EXPECT_EQ(store.get_text("IsLibLoaded"), std::nullopt);
    EXPECT_FALSE(store.has_key("GoToMain"));
    // One line in total; the eight calls above add none of their own. The assertion also guards
    // the indexing below.
    ASSERT_EQ(log.lines.size(), 1u);
    // A search by rfind from position 0 can match at the start alone, so 0 means that the line
    // begins with this text.
    EXPECT_EQ(log.lines[0].rfind("Preferences unavailable: " + file.string() + ": ", 0), 0u)
        << log.lines[0];
    EXPECT_NE(log.lines[0].find(reason), std::string::npos) << log.lines[0];
}

TEST_F(PreferenceStoreTest, UnusablePathsLeaveTheStoreUnavailable) {
    struct Case {
        const char* name;
        // Prepares the obstacle inside the given folder and returns the path to open.
        std::function<std::filesystem::path(const std::filesystem::path&)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a folder",
         [](const std::filesystem::path& folder) {
             const auto path = folder / "folder.sqlite3";
             std::filesystem::create_directory(path);
             return path;
         },
         "unable to open"},
        {"missing parent folder",
         [](const std::filesystem::path& folder) { return folder / "missing" / "p.sqlite3"; },
         "unable to open"},
        {"parent is a file",
         [](const std::filesystem::path& folder) {
             write_bytes(folder / "plain", "x");
             return folder / "plain" / "p.sqlite3";
         },
         "unable to open"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TemporaryFolder scratch;
        const auto path = entry.make(scratch.path());
        // Taken before the store opens, so the check after it shows whether a file was made at the
        // path.
        const bool was_file = std::filesystem::is_regular_file(path);
        const std::string before = was_file ? read_bytes(path) : "";
        LogLines lines;
        PreferenceStore store(path, lines.sink());
        expect_unusable(store, lines, path, entry.reason);
        EXPECT_EQ(std::filesystem::is_regular_file(path), was_file);
        if (was_file) {
            EXPECT_EQ(read_bytes(path), before);
        }
    }
}

TEST_F(PreferenceStoreTest, NeverThrowsWithoutOrWithAFailingLog) {
    std::filesystem::create_directory(file());  // unusable: a folder where the file goes
    // With no sink given, the failure has nowhere to be reported and must still not throw.
    PreferenceStore silent(file());
    EXPECT_FALSE(silent.available());
    EXPECT_EQ(silent.get_int("k"), std::nullopt);
    // The sink throws while the constructor is logging; the store must swallow that and go on as
    // unavailable.
    PreferenceStore throwing(file(), [](const std::string&) { throw std::runtime_error("sink"); });
    EXPECT_FALSE(throwing.available());
    throwing.set_int("k", 1);
    EXPECT_EQ(throwing.get_int("k"), std::nullopt);
    // A corrupt file is still moved aside and replaced when the log line cannot be written.
    std::filesystem::remove(file());
    write_bytes(file(), "garbage");
    PreferenceStore replacing(file(), [](const std::string&) { throw std::runtime_error("sink"); });
    replacing.set_int("k", 1);
    EXPECT_EQ(replacing.get_int("k"), 1);
}

// The files beside `file` that hold a corrupt store moved aside.
std::vector<std::filesystem::path> set_aside(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        // The match needs the file's own name plus the suffix, so preferences.sqlite3 itself is
        // passed over.
        if (entry.path().filename().string().starts_with(file.filename().string() + ".corrupt-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// A store of a few hundred rows whose pages past the first are overwritten: the header still
// reads as a database.
std::string damaged_database(const std::filesystem::path& scratch) {
    const auto path = scratch / "damaged.sqlite3";
    {
        // Creates the table through the store, so the raw rows land in the layout it uses.
        PreferenceStore store(path);
        store.set_text("key", "value");
        RawConnection raw(path);
        // One transaction holds all the rows, so the file is committed once and not 400 times.
        std::string rows = "BEGIN;";
        // 400 values of 100 bytes are 40000 bytes, so the file grows well past its first 4096.
        for (int i = 0; i < 400; ++i) {
            rows += "INSERT INTO preferences VALUES ('key" + std::to_string(i) + "', 'text', '" +
                    std::string(100, 'v') + "');";
        }
        raw.execute(rows + "COMMIT;");
    }
    // Read after the block has closed both connections, so the file is complete.
    std::string bytes = read_bytes(path);
    // Overwriting starts behind the first 4096 bytes, so the header at the front stays as it was.
    for (std::size_t at = 4096; at < bytes.size(); ++at) {
        bytes[at] = static_cast<char>(0xa5);
    }
    return bytes;
}

TEST_F(PreferenceStoreTest, CorruptFileIsMovedAsideKeptAndReplacedByAFreshStore) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    TemporaryFolder scratch;
    const std::vector<Case> cases = {
        {"garbage", std::string(4096, 'g') + "this is not a database"},
        {"short garbage", "garbage"},
        {"damaged pages", damaged_database(scratch.path())},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TemporaryFolder data;
        const auto path = data.path() / "preferences.sqlite3";
        write_bytes(path, each.bytes);
        {
            LogLines lines;
            PreferenceStore store(path, lines.sink());
            // Unlike an unusable path, a corrupt file leaves the store working: it starts empty on
            // a new file.
            EXPECT_TRUE(store.available());
            EXPECT_EQ(store.get_int("GoToMain"), std::nullopt);
            store.set_int("GoToMain", 1);
            store.set_float("waitingTime", 2.5f);
            // Checked after the sets, so the single line covers both the opening and the use of
            // the new file.
            ASSERT_EQ(lines.lines.size(), 1u) << ::testing::PrintToString(lines.lines);
            EXPECT_NE(lines.lines[0].find("corrupt"), std::string::npos) << lines.lines[0];
            const auto aside = set_aside(path);
            ASSERT_EQ(aside.size(), 1u);
            // The line must name the file moved aside, so that a reader of the log can find it.
            EXPECT_NE(lines.lines[0].find(aside[0].string()), std::string::npos) << lines.lines[0];
            EXPECT_EQ(read_bytes(aside[0]), each.bytes) << "kept as it was, for inspection";
        }
        // The next run reads what this one stored, and has nothing to say.
        LogLines lines;
        PreferenceStore next(path, lines.sink());
        EXPECT_EQ(next.get_int("GoToMain"), 1);
        EXPECT_EQ(next.get_float("waitingTime"), 2.5f);
        EXPECT_TRUE(lines.lines.empty()) << ::testing::PrintToString(lines.lines);
        // Still one: a healthy file is not moved aside at the next opening.
        EXPECT_EQ(set_aside(path).size(), 1u);
    }
}

TEST_F(PreferenceStoreTest, SecondCorruptFileIsKeptBesideTheFirst) {
    for (int run = 0; run < 2; ++run) {
        // Overwrites the store that the run before had made, so the second run meets corruption at
        // the same path again.
        write_bytes(file(), "garbage " + std::to_string(run));
        PreferenceStore store(file(), log.sink());
        EXPECT_TRUE(store.available());
    }
    std::vector<std::string> kept;
    for (const auto& path : set_aside(file())) {
        kept.push_back(read_bytes(path));
    }
    // A directory_iterator gives no fixed order, so the contents are sorted before they are
    // compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"garbage 0", "garbage 1"}));
    EXPECT_EQ(log.lines.size(), 2u);
}

// Runs `check` in a child process without the right to bypass file permissions (as an
// ordinary user when the tests run as root); returns what the child reported ("" when fine).
std::string run_without_privileges(const std::function<std::string()>& check) {
    // The child writes its outcome to channel[1] and the parent reads it from channel[0].
    int channel[2];
    if (pipe(channel) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string outcome;
        // The group goes first: once the user id is dropped, the process may no longer change its
        // group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            outcome = "could not drop privileges";
        } else {
            outcome = check();
        }
        const ssize_t written = write(channel[1], outcome.data(), outcome.size());
        // Ends the child here, without the exit handlers and buffered output it copied from the
        // parent. A short or failed write becomes exit code 1.
        _exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 1);
    }
    // Must be closed here: read reports the end only when no process holds the write end open.
    close(channel[1]);
    std::string outcome;
    char buffer[256];
    // Takes up to 256 bytes at a time until the child's end is closed; a read error ends the loop
    // too.
    for (ssize_t count; (count = read(channel[0], buffer, sizeof buffer)) > 0;) {
        outcome.append(buffer, static_cast<std::size_t>(count));
    }
    close(channel[0]);
    int status = 0;
    // Waited for after the pipe is drained, so a child with a long outcome cannot block on a full
    // pipe while the parent waits for it.
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child failed: " + outcome;
    }
    return outcome;
}

TEST_F(PreferenceStoreTest, ReadOnlyOrUnreadableFilesLeaveTheStoreUnavailable) {
    using std::filesystem::perms;
    struct Case {
        const char* name;
        perms folder_mode;
        perms file_mode;
    };
    const perms all = perms::owner_all | perms::group_all | perms::others_all;
    const perms read_write = perms::owner_read | perms::owner_write | perms::group_read |
                             perms::group_write | perms::others_read | perms::others_write;
    const perms read_only = perms::owner_read | perms::group_read | perms::others_read;
    // Readable and enterable but not writable, so the file can be reached while SQLite cannot
    // create a journal beside it.
    const perms read_enter = read_only | perms::owner_exec | perms::group_exec | perms::others_exec;
    const std::vector<Case> cases = {
        {"read-only file", all, read_only},
        {"read-only folder", read_enter, read_write},
        {"unreadable file", all, perms::none},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TemporaryFolder scratch;
        const auto data = scratch.path() / "data";
        std::filesystem::create_directory(data);
        const auto path = data / "preferences.sqlite3";
        {
            // Made while the permissions still allow it, so there is a valid store whose value a
            // get could return.
            PreferenceStore writer(path);
            writer.set_int("GoToMain", 1);
        }
        const std::string before = read_bytes(path);
        // The file is changed before its folder, and below they are restored in the other order,
        // so the folder can be entered both times.
        std::filesystem::permissions(path, entry.file_mode);
        std::filesystem::permissions(data, entry.folder_mode);
        // File permissions do not hold root back, so the store is opened in the child. Problems
        // come back as text, because a failed EXPECT in the child would not reach the parent's
        // result.
        const std::string outcome = run_without_privileges([&]() -> std::string {
            LogLines lines;
            PreferenceStore store(path, lines.sink());
            std::string problems;
            if (store.available()) {
                problems += "available; ";
            }
            store.set_int("GoToMain", 5);
            if (store.get_int("GoToMain")) {
                problems += "a get answered; ";
            }
            if (lines.lines.size() != 1 ||
                lines.lines[0].rfind("Preferences unavailable: " + path.string(), 0) != 0) {
                problems += "log lines: " + std::to_string(lines.lines.size()) + "; ";
            }
            return problems;
        });
        EXPECT_EQ(outcome, "");
        // Full rights return before the file is read again and before the scratch folder goes out
        // of scope.
        std::filesystem::permissions(data, all);
        std::filesystem::permissions(path, read_write);
        EXPECT_EQ(read_bytes(path), before);
        // A write that could not be carried out must not leave its journal behind.
        EXPECT_FALSE(std::filesystem::exists(data / "preferences.sqlite3-journal"));
    }
}

// ---- Another process holding a lock: the operations that meet it fail after a short wait
// with one log line for the store, and the store works again once the lock is gone.

TEST_F(PreferenceStoreTest, LockedDatabaseFailsOnlyWhileLocked) {
    struct Case {
        const char* lock;
        bool reads_pass;
    };
    // An exclusive lock keeps readers out as well; BEGIN IMMEDIATE reserves the right to write but
    // still lets others read.
    for (const Case entry : {Case{"BEGIN EXCLUSIVE", false}, Case{"BEGIN IMMEDIATE", true}}) {
        SCOPED_TRACE(entry.lock);
        TemporaryFolder scratch;
        const auto path = scratch.path() / "preferences.sqlite3";
        LogLines lines;
        PreferenceStore store(path, lines.sink());
        // Stored before the lock is taken, so that a failed read can be told from a missing key.
        store.set_int("before", 1);

        RawConnection other(path);
        other.execute(entry.lock);
        store.set_int("during", 2);
        store.set_text("during text", "x");
        EXPECT_EQ(store.get_int("before"), entry.reads_pass ? std::optional<int>(1) : std::nullopt);
        EXPECT_EQ(store.has_key("before"), entry.reads_pass);
        EXPECT_TRUE(store.available());
        // Two sets failed, and under the exclusive lock a get and a has_key as well, yet the store
        // logs once.
        ASSERT_EQ(lines.lines.size(), 1u);
        EXPECT_NE(lines.lines[0].find("locked"), std::string::npos) << lines.lines[0];
        other.execute("COMMIT");

        EXPECT_EQ(store.get_int("before"), 1);
        EXPECT_EQ(store.get_int("during"), std::nullopt);  // dropped, not queued
        store.set_int("after", 3);
        // A temporary second store reads the value, which shows that it reached the file.
        EXPECT_EQ(PreferenceStore(path).get_int("after"), 3);
        EXPECT_EQ(lines.lines.size(), 1u);
    }
}

TEST_F(PreferenceStoreTest, StoreOpenedWhileLockedWorksOnceReleased) {
    RawConnection other(file());
    // Creates the file with another table in it, so the store meets a valid database that lacks
    // the table it needs.
    other.execute("CREATE TABLE unrelated (x)");
    other.execute("BEGIN EXCLUSIVE");
    PreferenceStore store(file(), log.sink());
    // A lock counts as passing trouble, unlike a path that cannot be opened: the store stays
    // available.
    EXPECT_TRUE(store.available());
    EXPECT_EQ(store.get_int("GoToMain"), std::nullopt);
    other.execute("COMMIT");
    // Has to work without reopening, so the table that could not be made under the lock must be
    // made by now.
    store.set_int("GoToMain", 1);
    EXPECT_EQ(store.get_int("GoToMain"), 1);
    // The opening and the get that met the lock share this one line.
    EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
}  // namespace tavo
