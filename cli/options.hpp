#pragma once
// The command line's option table: each command's flags with their values, help lines and what
// they set, parsed by CLI11. The same table reads an edit file's keys (a key is a flag's long
// name) and writes the flags given back as one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/library_log.hpp"
#include "platform/core/json.hpp"

namespace CLI {
class App;
}

namespace tavo {

// What a flag's value is, as an edit file gives it.
enum class FlagKind {
    on,      // a switch: true or false
    text,    // a string
    path,    // a file or folder, relative to the edit file's folder
    place,   // [ARCHIVE?]NAME: the archive relative to the edit file's folder
    number,  // a number
    whole,   // a whole number
    either,  // a whole number or a name
};

struct Flag {
    std::string names;       // as CLI11 takes them: "--photo", "-o,--output"
    std::string value_name;  // "PATH"; empty for a switch
    std::string help;
    FlagKind kind = FlagKind::text;
    // Takes the value (a switch takes ""): "" when taken, else why not.
    std::function<std::string(const std::string& value)> apply;
    // Repeatable flags add each value; `clear` drops what an earlier source gave.
    std::function<void()> clear;
    std::string group;  // the help's section; empty: the options
    bool in_edit = true;

    bool repeats() const { return static_cast<bool>(clear); }
    // The long name without its dashes: the edit file's key.
    std::string key() const;
};

// One command: its flags and positional arguments, its help, its parsing.
class Command {
  public:
    enum class Outcome { run, done, refused };  // done: help or the edit description shown

    Command(std::string name, std::string usage, std::string description, std::string footer);
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    void add(Flag flag);
    // Positional arguments in order, up to `most` of them.
    void add_positional(std::string name, std::vector<std::string>& into, std::size_t most);
    // --edit FILE and --print-edit: the flags' keys from a JSON file, and back.
    void add_edit_file();

    // Parses and applies the flags (an edit file's first); on --help or --print-edit writes to
    // `out` and answers `done`; `refused` with `error` on a bad flag, value or file.
    Outcome parse(const std::vector<std::string>& args, std::ostream& out, std::string& error);
    std::string help() const;
    const std::string& name() const { return name_; }
    // The flags given, the edit file's merged with the command line's, as an edit file.
    Json description() const;
    // Whether a flag was given by its long name, in the edit file or on the command line.
    bool given(const std::string& key) const;
    // The values the command line gave a flag, taken or not (none when it could not be read).
    std::vector<std::string> given_values(const std::string& key) const;

  private:
    std::string apply_values(std::size_t index, const std::vector<std::string>& values,
                             const std::string& source);
    std::string apply_edit(const std::filesystem::path& file);

    std::string name_;
    std::unique_ptr<CLI::App> app_;
    std::vector<Flag> flags_;
    // What CLI11 gathered for each flag, and the values taken (for the description).
    std::vector<std::unique_ptr<std::vector<std::string>>> values_;
    std::vector<std::unique_ptr<std::int64_t>> counts_;
    std::vector<Json> taken_;
    std::vector<std::pair<std::string, std::vector<std::string>*>> positionals_;
    std::vector<std::size_t> positional_most_;
    bool edit_file_ = false;
    std::string edit_path_;
    std::int64_t print_edit_ = 0;
};

// A usage error as every command prints it: the message and where help is; answers 2.
int usage_error(std::ostream& err, const std::string& command, const std::string& message);
// Parses a command's arguments: none to go on, else its exit code (0 after its help or its
// edit description on standard output, 2 after a usage error on standard error).
std::optional<int> parse_or_exit(Command& command, const std::vector<std::string>& args);

// A switch that sets `into`.
Flag switch_flag(const std::string& names, const std::string& help, bool& into,
                 const std::string& group = "");

// The flags every command shares, each written once.
Flag folder_flag(const std::string& name, const std::string& help, std::filesystem::path& into);
Flag seed_flag(const std::string& help, std::optional<std::uint32_t>& into);
Flag fps_flag(const std::string& help, double& into);
// WIDTHxHEIGHT, each `least` to `most`.
Flag size_flag(const std::string& names, const std::string& help, int least, int most, int& width,
               int& height);
// --loglevel quiet|error|warning|info|debug (`usual` without it), and --log: info.
Flag loglevel_flag(LogLevel& into, LogLevel usual);
Flag log_flag(LogLevel& into);
// --progress text|json.
Flag progress_flag(const std::string& help, std::string& into);
// Both, for the commands whose --log means info.
std::vector<Flag> log_flags(LogLevel& into);

// Number parsing as the flags take it: the whole text, finite.
std::optional<double> flag_number(const std::string& text);
std::optional<long long> flag_whole(const std::string& text);

}  // namespace tavo
