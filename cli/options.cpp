/*
 * Turns command lines and JSON edit files into calls on the setters the flags carry. CLI11 splits
 * the arguments and collects raw texts; Command then sorts out the positional arguments, applies
 * the edit file and after it the command-line flags, so the latter win. Both sources pass through
 * the same routine, which also records the typed values from which an edit file can be written
 * again. The functions at the end make common flags, whose setters check a text and write it to a
 * variable of the caller, which must outlive the command.
 */
#include "cli/options.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>

namespace tavo {

namespace {

// The position is the numeric value of the LogLevel: loglevel_flag casts between the two, so the
// order here has to follow the enum.
constexpr const char* levels[] = {"quiet", "error", "warning", "info", "debug"};

// A command's help: the usage line, what it does, the flags by section, the exit codes.
class CommandFormatter : public CLI::Formatter {
  public:
    explicit CommandFormatter(std::string usage) : usage_(std::move(usage)) { column_width(24); }

    // Replaces CLI11's page layout. Its name argument is ignored because `usage_` already carries
    // the full command name, and the footer is left out when empty so that no blank end is
    // printed.
    std::string make_help(const CLI::App* app, std::string,
                          CLI::AppFormatMode mode) const override {
        std::string help =
            usage_ + "\n\n" + app->get_description() + "\n" + make_groups(app, mode) + "\n";
        if (!app->get_footer().empty()) {
            help += app->get_footer() + "\n";
        }
        return help;
    }

  private:
    std::string usage_;
};

// An edit file's value as the flag's text, or why it has the wrong type.
std::string edit_text(const Json& value, FlagKind kind, const std::filesystem::path& folder,
                      std::string& text) {
    // An edit file's relative paths count from its own folder: with the folder /x/edit, "../a.png"
    // becomes /x/a.png. Empty and absolute paths are kept as written.
    auto relative = [&](const std::string& path) {
        return path.empty() || std::filesystem::path(path).is_absolute()
                   ? path
                   : (folder / path).lexically_normal().string();
    };
    switch (kind) {
        case FlagKind::on:
            // JSON true and false only; the string "true" or the number 1 is refused.
            if (!value.is_boolean()) {
                return "takes true or false";
            }
            text = value.get<bool>() ? "true" : "false";
            return {};
        case FlagKind::number:
            if (!value.is_number()) {
                return "takes a number";
            }
            {
                // to_chars writes the shortest text that reads back as the same double, at most 24
                // characters, so 32 are enough. It adds no terminating null, which is why the
                // string is built from the two pointers.
                char digits[32];
                auto [end, error] =
                    std::to_chars(digits, digits + sizeof digits, value.get<double>());
                text = error == std::errc() ? std::string(digits, end) : value.dump();
            }
            return {};
        case FlagKind::whole:
            // Decided by how the number is written in the file: 2 passes, 2.0 is a floating-point
            // value and is refused.
            if (!value.is_number_integer()) {
                return "takes a whole number";
            }
            text = value.dump();
            return {};
        case FlagKind::either:
            // An index and a name both travel on as text; the flag's own setter tells them apart.
            if (value.is_number_integer()) {
                text = value.dump();
                return {};
            }
            if (!value.is_string()) {
                return "takes a whole number or a name";
            }
            text = value.get<std::string>();
            return {};
        case FlagKind::text:
        case FlagKind::path:
        case FlagKind::place:
            if (!value.is_string()) {
                return "takes a string";
            }
            text = value.get<std::string>();
            if (kind == FlagKind::path) {
                text = relative(text);
            } else if (kind == FlagKind::place && text.find('?') != std::string::npos) {
                // The part before the first '?' is a path and is resolved against the folder, the
                // rest is kept untouched: "a.zip?b" in /x/edit becomes "/x/edit/a.zip?b". A place
                // without '?' is not changed at all.
                std::size_t mark = text.find('?');
                text = relative(text.substr(0, mark)) + text.substr(mark);
            }
            return {};
    }
    return {};
}

// A value as the description writes it: typed, and paths made absolute so that the file works
// from any folder.
Json described(const std::string& text, FlagKind kind) {
    // "-" is kept as it stands, because absolute() would turn it into a file of that name in the
    // current folder.
    auto absolute = [](const std::string& path) {
        return path.empty() || path == "-" ? path : std::filesystem::absolute(path).string();
    };
    switch (kind) {
        case FlagKind::on:
            // A switch from the command line arrives as an empty text, which counts as true here.
            return text != "false";
        case FlagKind::number:
            // Dereferenced without a test: apply_values comes here only after the flag's setter
            // accepted the text. A setter of kind number or whole must therefore refuse whatever
            // flag_number or flag_whole refuses.
            return *flag_number(text);
        case FlagKind::whole:
            return *flag_whole(text);
        case FlagKind::either:
            // A text of digits is written as a JSON number and anything else as a string, matching
            // the two forms edit_text takes for this kind.
            if (std::optional<long long> index = flag_whole(text)) {
                return *index;
            }
            return text;
        case FlagKind::path:
            return absolute(text);
        case FlagKind::place:
            if (std::size_t mark = text.find('?'); mark != std::string::npos) {
                return absolute(text.substr(0, mark)) + text.substr(mark);
            }
            return text;
        case FlagKind::text:
            return text;
    }
    return text;
}

}  // namespace

// The long name without its dashes: "-o,--output" gives "output". Without a long name the single
// dash is skipped, so "-x" gives "x". If no comma follows, the length runs past the end and substr
// cuts it there.
std::string Flag::key() const {
    const std::size_t long_name = names.find("--");
    const std::size_t start = long_name != std::string::npos ? long_name + 2 : 1;
    return names.substr(start, names.find(',', start) - start);
}

// `app_` is built from `name_`, so `name_` has to be declared first in the class: members are
// initialised in the order of their declaration, not of this list.
Command::Command(std::string name, std::string usage, std::string description, std::string footer)
    : name_(std::move(name)), app_(std::make_unique<CLI::App>(description, "tavo " + name_)) {
    // Words that no flag claims are kept and not refused by CLI11; parse() sorts them into
    // positional arguments and unknown options with messages of its own.
    app_->allow_extras();
    app_->footer(footer);
    app_->formatter(std::make_shared<CommandFormatter>("usage: tavo " + name_ + " " + usage));
}

// Defined here, where CLI::App is a complete type, as deleting it through the unique_ptr requires.
Command::~Command() = default;

// Adds one element to each of flags_, values_, counts_ and taken_, which share an index throughout
// the class. A flag with a value name has a vector in values_ and null in counts_, a switch the
// reverse, and later code tells them apart by that null.
void Command::add(Flag flag) {
    if (flag.value_name.empty()) {
        // Held by pointer because CLI11 keeps a reference to the counter; growing the vector moves
        // the pointers but not what they point to. The same goes for the value vectors below.
        counts_.push_back(std::make_unique<std::int64_t>(0));
        CLI::Option* option = app_->add_flag(flag.names, *counts_.back(), flag.help);
        values_.push_back(nullptr);
        if (!flag.group.empty()) {
            option->group(flag.group);
        }
    } else {
        values_.push_back(std::make_unique<std::vector<std::string>>());
        // Every use of a flag takes exactly one value, so the next word is left for the positional
        // arguments, and repeated uses are all kept. For a flag that holds a single value they are
        // applied in turn and the last one stays.
        CLI::Option* option = app_->add_option(flag.names, *values_.back(), flag.help)
                                  ->type_name(flag.value_name)
                                  ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                                  ->expected(1)
                                  ->allow_extra_args(false);
        counts_.push_back(nullptr);
        if (!flag.group.empty()) {
            option->group(flag.group);
        }
    }
    // A null entry means the flag has not been given yet; given() and description() test for it.
    taken_.emplace_back();
    flags_.push_back(std::move(flag));
}

void Command::add_positional(std::string name, std::vector<std::string>& into, std::size_t most) {
    // Taken from what no flag claimed, in order.
    positionals_.emplace_back(std::move(name), &into);
    // A parallel list again: the limit for the positional argument just added.
    positional_most_.push_back(most);
}

// Both options go straight to CLI11 and not into flags_, so an edit file cannot name another edit
// file by key, and neither option shows up in the printed description.
void Command::add_edit_file() {
    edit_file_ = true;
    app_->add_option("--edit", edit_path_,
                     "the whole render described in a JSON file: each key a flag's long name\n"
                     "(\"photo\": [...], \"start\": 2.5, \"no-watermark\": true); flags on the\n"
                     "command line override it; relative paths are the file's folder's")
        ->type_name("FILE.json")
        ->group("Edit files");
    app_->add_flag("--print-edit", print_edit_,
                   "write the description these flags make to standard output, as an edit\n"
                   "file, and stop")
        ->group("Edit files");
}

std::string Command::help() const {
    return app_->help();
}

// Passes the texts to the flag's setter and records what was accepted. It returns an empty string
// on success or the reason, led by `source`, at the first refusal; values before that one have
// already been written to the caller's variables.
std::string Command::apply_values(std::size_t index, const std::vector<std::string>& values,
                                  const std::string& source) {
    const Flag& flag = flags_[index];
    // A repeated flag starts afresh for each source, so photos on the command line replace the
    // list from an edit file and are not added to it.
    if (flag.repeats()) {
        flag.clear();
        taken_[index] = Json::array();
    }
    for (const std::string& value : values) {
        std::string reason = flag.apply(value);
        if (!reason.empty()) {
            // Reads like "--fps abc: not a number ..."; a switch has no value, so none is quoted.
            return source + (flag.value_name.empty() ? "" : " " + value) + ": " + reason;
        }
        Json typed = described(value, flag.kind);
        if (flag.repeats()) {
            taken_[index].push_back(typed);
        } else {
            taken_[index] = typed;
        }
    }
    return {};
}

// Applies an edit file key by key and stops at the first problem, which it returns as text; empty
// means all went well.
std::string Command::apply_edit(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return "--edit " + file.string() + ": cannot be read";
    }
    Json edit;
    try {
        edit = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    } catch (const Json::exception& failure) {
        return "--edit " + file.string() + ": not JSON: " + failure.what();
    }
    if (!edit.is_object()) {
        return "--edit " + file.string() + ": not a JSON object of flags";
    }
    // Made absolute first, because the parent path of a bare "edit.json" would be empty.
    const std::filesystem::path folder = std::filesystem::absolute(file).parent_path();
    for (const auto& item : edit.items()) {
        const std::string key = item.key();
        const Json& value = item.value();
        auto flag = std::find_if(flags_.begin(), flags_.end(), [&key](const Flag& each) {
            return each.in_edit && each.key() == key;
        });
        const std::string where = file.string() + ": key \"" + key + "\"";
        if (flag == flags_.end()) {
            return where + ": no such flag of tavo " + name_;
        }
        const std::size_t index = static_cast<std::size_t>(flag - flags_.begin());
        std::vector<std::string> texts;
        std::string wrong;
        // The elements of a list are checked up to the first bad one. An empty list is valid: it
        // clears the flag and is recorded as [], so the flag counts as given.
        if (flag->repeats()) {
            if (!value.is_array()) {
                wrong = "takes a list";
            }
            for (std::size_t i = 0; wrong.empty() && value.is_array() && i < value.size(); ++i) {
                wrong = edit_text(value[i], flag->kind, folder, texts.emplace_back());
            }
        } else {
            wrong = edit_text(value, flag->kind, folder, texts.emplace_back());
        }
        if (!wrong.empty()) {
            return where + " " + wrong + ", not " + value.dump();
        }
        // A switch's setter can only turn it on. For false the setter is not called and the value
        // is just recorded, which keeps it in the printed description; for true the text is
        // emptied, the form in which the command line passes a switch.
        if (flag->kind == FlagKind::on) {
            if (texts.front() == "false") {
                taken_[index] = false;
                continue;
            }
            texts.front().clear();
        }
        if (std::string problem = apply_values(index, texts, where); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

// Works in a fixed order: CLI11 splits the words, the leftovers go to the positional arguments,
// the edit file is applied, then the flags. `refused` comes with a reason in `error`; `done` means
// the output is already written and the command should not run.
Command::Outcome Command::parse(const std::vector<std::string>& args, std::ostream& out,
                                std::string& error) {
    try {
        // CLI11's parse for a vector takes the arguments from the back, so they are handed over in
        // reverse.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app_->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << help();
        return Outcome::done;
    } catch (const CLI::ArgumentMismatch& failure) {
        // "--beat: 1 required V missing": said the way the commands say it.
        std::string text = failure.what();
        // ArgumentMismatch is a kind of ParseError, so its handler has to stand before the general
        // one.
        error =
            text.ends_with("missing") ? text.substr(0, text.find(':')) + " needs a value" : text;
        return Outcome::refused;
    } catch (const CLI::ParseError& failure) {
        error = failure.what();
        return Outcome::refused;
    }
    // What no flag claimed: the positional arguments, or unknown options.
    std::size_t next = 0;
    std::vector<std::size_t> counts(positionals_.size(), 0);
    for (const std::string& left : app_->remaining()) {
        // A lone "-" is let through as a positional argument, which the session command uses for
        // standard input. Any longer word with a leading dash is an unknown option, "-5" included.
        if (left.size() > 1 && left[0] == '-') {
            error = "unknown option " + left;
            return Outcome::refused;
        }
        // Moves on once a positional argument has its fill; the limit is reached before the next
        // one gets anything.
        while (next < positionals_.size() && counts[next] >= positional_most_[next]) {
            ++next;
        }
        if (next >= positionals_.size()) {
            error =
                positionals_.empty() ? "unknown argument " + left : "too many arguments: " + left;
            return Outcome::refused;
        }
        positionals_[next].second->push_back(left);
        ++counts[next];
    }
    // Before the loop over the flags, so that the command line overrides the file.
    if (edit_file_ && !edit_path_.empty()) {
        if (error = apply_edit(edit_path_); !error.empty()) {
            return Outcome::refused;
        }
    }
    // Flags are applied in the order they were added, not the order typed. Setters that build on
    // each other rely on this, as --log does on --loglevel.
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        std::vector<std::string> values;
        if (values_[i]) {
            values = *values_[i];
        } else if (*counts_[i] > 0) {
            // A switch that repeats is applied once per use, any other just once however often it
            // was typed; the setter receives empty texts.
            values.assign(flags_[i].repeats() ? static_cast<std::size_t>(*counts_[i]) : 1, "");
        }
        if (values.empty()) {
            continue;
        }
        const std::string source = flags_[i].names.substr(0, flags_[i].names.find(','));
        if (error = apply_values(i, values, source); !error.empty()) {
            return Outcome::refused;
        }
    }
    // Only after all values were accepted, so a description is not printed for flags that would be
    // refused.
    if (print_edit_ > 0) {
        out << description().dump(2) << '\n';
        return Outcome::done;
    }
    return Outcome::run;
}

// Holds just what was given, by file or command line, and not the defaults. Flags that an edit
// file may not contain are skipped, so the result can be read back with --edit.
Json Command::description() const {
    Json edit = Json::object();
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        if (flags_[i].in_edit && !taken_[i].is_null()) {
            edit[flags_[i].key()] = taken_[i];
        }
    }
    return edit;
}

// Counts the edit file as well as the command line; a switch the file sets to false is also given.
bool Command::given(const std::string& key) const {
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        if (flags_[i].key() == key && !taken_[i].is_null()) {
            return true;
        }
    }
    return false;
}

// The raw texts typed on the command line, before any check; values from an edit file are not
// among them. An unknown key or a switch gives an empty list.
std::vector<std::string> Command::given_values(const std::string& key) const {
    for (std::size_t i = 0; i < flags_.size(); ++i) {
        if (flags_[i].key() == key && values_[i]) {
            return *values_[i];
        }
    }
    return {};
}

int usage_error(std::ostream& err, const std::string& command, const std::string& message) {
    err << "tavo" << (command.empty() ? "" : " " + command) << ": " << message << "\n"
        << "Try `tavo " << (command.empty() ? "" : command + " ") << "--help`.\n";
    return 2;
}

// Returns the exit code when the command should end, and nothing when it should go on.
std::optional<int> parse_or_exit(Command& command, const std::vector<std::string>& args) {
    std::string error;
    switch (command.parse(args, std::cout, error)) {
        case Command::Outcome::done:
            return 0;
        case Command::Outcome::refused:
            return usage_error(std::cerr, command.name(), error);
        case Command::Outcome::run:
            break;
    }
    return std::nullopt;
}

// The whole text must be a number: "2.5" passes, while "2.5x", "+1" and an empty text do not.
// from_chars also reads "inf" and "nan", so those are ruled out by isfinite. The decimal mark is a
// point in any locale.
std::optional<double> flag_number(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The end test refuses "1.5", where reading stops at the point; a number too large for long long
// is refused through the error code.
std::optional<long long> flag_whole(const std::string& text) {
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The empty value name is what makes Command::add register a switch. The setter ignores its text
// and can only set `into` to true.
Flag switch_flag(const std::string& names, const std::string& help, bool& into,
                 const std::string& group) {
    return {names,
            "",
            help,
            FlagKind::on,
            [&into](const std::string&) {
                into = true;
                return std::string();
            },
            {},
            group};
}

// Since an empty value is refused, a caller that goes on after the parse can take an empty path to
// mean that the flag was not given.
Flag folder_flag(const std::string& name, const std::string& help, std::filesystem::path& into) {
    return {name, "DIR", help, FlagKind::path, [&into](const std::string& value) {
                into = value;
                return value.empty() ? std::string("takes a folder") : std::string();
            }};
}

Flag seed_flag(const std::string& help, std::optional<std::uint32_t>& into) {
    return {"--seed", "N", help, FlagKind::whole, [&into](const std::string& value) {
                std::optional<long long> seed = flag_whole(value);
                // Checked as a long long before the cast: converted directly, -1 would wrap round
                // to 4294967295, the largest value 32 bits hold.
                if (!seed || *seed < 0 || *seed > 4294967295LL) {
                    return std::string("not a whole number from 0 to 4294967295");
                }
                into = static_cast<std::uint32_t>(*seed);
                return std::string();
            }};
}

Flag fps_flag(const std::string& help, double& into) {
    return {"--fps", "N", help, FlagKind::number, [&into](const std::string& value) {
                std::optional<double> fps = flag_number(value);
                // 0 is refused and 1000 taken; fractions such as 29.97 are allowed.
                if (!fps || !(*fps > 0 && *fps <= 1000)) {
                    return std::string("not a number of frames per second (above 0, up to 1000)");
                }
                into = *fps;
                return std::string();
            }};
}

Flag progress_flag(const std::string& help, std::string& into) {
    return {"--progress", "FORM", help, FlagKind::text, [&into](const std::string& value) {
                if (value != "text" && value != "json") {
                    return std::string("the progress is text or json");
                }
                into = value;
                return std::string();
            }};
}

Flag size_flag(const std::string& names, const std::string& help, int least, int most, int& width,
               int& height) {
    return {names, "WxH", help, FlagKind::text,
            [least, most, &width, &height](const std::string& value) {
                // Split at the first 'x'. Without one, "720" leaves the height empty and is
                // refused; in "720x1280x3" the second part is "1280x3", which is not a whole
                // number. Width and height are written only once both have passed.
                std::size_t x = value.find('x');
                std::optional<long long> w = flag_whole(value.substr(0, x));
                std::optional<long long> h =
                    x == std::string::npos ? std::nullopt : flag_whole(value.substr(x + 1));
                if (!w || !h || *w < least || *h < least || *w > most || *h > most) {
                    return "takes WIDTHxHEIGHT, each " + std::to_string(least) + " to " +
                           std::to_string(most) + ", e.g. 720x1280";
                }
                width = static_cast<int>(*w);
                height = static_cast<int>(*h);
                return std::string();
            }};
}

// `usual` affects the help text alone and does not set `into`, so the caller has to start its
// variable at the same level.
Flag loglevel_flag(LogLevel& into, LogLevel usual) {
    std::string help =
        "which diagnostic lines of the system, FFmpeg and SDL go to standard\nerror:";
    // Joins the names into one phrase, with quiet as the usual level: " quiet (default), error,
    // warning, info or debug".
    for (std::size_t i = 0; i < std::size(levels); ++i) {
        help += std::string(i == 0                       ? " "
                            : i + 1 == std::size(levels) ? " or "
                                                         : ", ") +
                levels[i] + (static_cast<LogLevel>(i) == usual ? " (default)" : "");
    }
    return {"--loglevel", "LEVEL", help, FlagKind::text, [&into](const std::string& value) {
                for (std::size_t i = 0; i < std::size(levels); ++i) {
                    if (value == levels[i]) {
                        into = static_cast<LogLevel>(i);
                        return std::string();
                    }
                }
                return std::string("the level is one of quiet, error, warning, info, debug");
            }};
}

Flag log_flag(LogLevel& into) {
    return {"--log", "", "the system's diagnostic lines (and FFmpeg's) too: --loglevel info",
            FlagKind::on, [&into](const std::string&) {
                // Raises the level to info but does not lower it: after --loglevel debug it stays
                // at debug.
                into = std::max(into, LogLevel::info);
                return std::string();
            }};
}

// The order matters, as Command::parse applies flags in the order they are added: with `--log
// --loglevel error` the level is first set to error and then raised to info. The other way round,
// --loglevel would undo --log.
std::vector<Flag> log_flags(LogLevel& into) {
    return {loglevel_flag(into, LogLevel::quiet), log_flag(into)};
}

}  // namespace tavo
