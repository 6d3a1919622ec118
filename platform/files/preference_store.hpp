#pragma once
// Ints, floats and texts by key, kept between runs in one SQLite file.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavo {

class SqliteConnection;
class SqliteError;

// Every set is its own committed, fully synced transaction. A value reads back only as the type
// it was stored as (an int may also be read as a float); anything else reads as absent.
//
// A file that is not a database or is damaged when the store opens is moved aside, kept for
// inspection as "<file>.corrupt-<UTC date and time>" (its journal beside it), and a fresh store
// starts in its place, with one log line. A file that cannot be opened or written (or a corrupt
// one that cannot be moved) leaves the store unavailable: one line goes to the log, every get
// answers absent and sets are dropped. A file locked by another process fails only the
// operations that meet the lock (after a short wait), with one log line. The store never
// throws, and never deletes or rewrites a file it cannot use. One store is used from one thread
// at a time.
class PreferenceStore {
  public:
    explicit PreferenceStore(std::filesystem::path file,
                             std::function<void(const std::string&)> log = {});
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    void set_int(const std::string& key, int value);
    std::optional<int> get_int(const std::string& key) const;
    void set_float(const std::string& key, float value);
    std::optional<float> get_float(const std::string& key) const;
    void set_text(const std::string& key, const std::string& value);
    std::optional<std::string> get_text(const std::string& key) const;

    bool has_key(const std::string& key) const;
    void delete_key(const std::string& key);

    // False when the database could not be opened or used at all.
    bool available() const { return connection_ != nullptr; }
    const std::filesystem::path& file() const { return file_; }

  private:
    struct Stored;  // the kind and value columns of one row
    static std::optional<int> int_of(const Stored& stored);
    std::optional<Stored> read(const std::string& key) const;
    template <typename Bind>
    void write(const std::string& key, const char* kind, Bind bind);
    bool open();
    void replace_corrupt_file();
    bool ready() const;
    void fail(const SqliteError& error) const;
    void report(const std::string& reason) const;
    void say(const std::string& line) const;

    std::filesystem::path file_;
    std::function<void(const std::string&)> log_;
    mutable std::unique_ptr<SqliteConnection> connection_;
    mutable bool schema_ready_ = false;
    mutable bool reported_ = false;
    mutable bool corrupt_ = false;  // the file met at opening is no sound database
    bool opening_ = false;
};

}  // namespace tavo
