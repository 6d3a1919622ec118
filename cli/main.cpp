// tavo: the content engine on the command line.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/archive_commands.hpp"
#include "cli/beats_command.hpp"
#include "cli/library_log.hpp"
#include "cli/list_command.hpp"
#include "cli/messages_command.hpp"
#include "cli/options.hpp"
#include "cli/preview_command.hpp"
#include "cli/progress_report.hpp"
#include "cli/render_command.hpp"
#include "cli/render_flags.hpp"
#include "cli/session.hpp"
#include "cli/system_runtime.hpp"

namespace {

// Shown by `tavo session --help` and not used for parsing: the script itself is read by
// tavo::SessionScript or by run_session_stream, so a change to the script language has to be
// repeated here by hand.
constexpr const char* session_description =
    R"(Runs the engine headless from the launch scene and plays SCRIPT ("-" reads standard input):
one JSON object per line, '#' starts a comment:
  {"send": [object, method, text]}       post a host message (delivered next frame)
  {"wait": {"frames": n}}                run n frames
  {"wait": {"seconds": s}}               run s seconds of frames
  {"wait": {"call": name, "timeout": s}} run until the system makes that host call
  {"wait": {"until": path, "equals": value, "timeout": s}}
  {"get": path}                          print a value
  {"screenshot": file}                   write the composed screen as PNG
  {"pointer": [kind, x, y]}              a pointer press, release or move at frame pixels;
                                         [scroll, x, y, dx, dy] turns the wheel (steps)
  {"click": name}                        press and release on a named object as it is drawn
Paths: Type.field.field..., Time.timeScale, Scene.active, Prefs.KEY, Object:NAME.active,
Object:NAME.Type.field...
Standard output is JSON lines: {"frame","t","call","args"} for host calls, {"get","value"},
and with --log {"frame","log"}.)";

// These codes are a contract with calling scripts: session_command returns 2 itself when SCRIPT is
// absent, unreadable or malformed, and otherwise passes on what the session run returns.
constexpr const char* session_footer =
    "Exit codes: 0 done, 1 a wait timed out or the engine could not start, 2 bad arguments or a\n"
    "bad script line.";

constexpr const char* demo_description =
    "Renders the bundled sample template with the bundled photos and song and prints where the\n"
    "video is.";

// The folder is fixed when the program is built, so a binary used apart from its source tree needs
// --content to find the scenes.
std::filesystem::path default_content() {
    return TAVO_CONTENT_DIR;
}

std::filesystem::path default_archives() {
    return TAVO_ARCHIVES_DIR;
}

// The flags of `tavo session`, over `options`.
void add_session_flags(tavo::Command& command, tavo::SessionOptions& options) {
    // Each flag keeps a reference to its field of `options` and writes it while the command
    // parses, so `options` must outlive `command` and is ready to read only after the parse. A
    // flag that is not given leaves its field alone, which is how values set beforehand act as
    // defaults.
    command.add(tavo::fps_flag("frames per second of the fixed-step clock (default 60)",
                               options.frames_per_second));
    // The limits are inclusive and hold for each side: 1x1 and 16384x16384 are taken, 0x100 is
    // refused.
    command.add(tavo::size_flag("--screen", "screen size (default 720x1280)", 1, 16384,
                                options.screen_width, options.screen_height));
    command.add(tavo::folder_flag("--data-dir",
                                  "preferences and the persistent folder, kept between runs\n"
                                  "(default $XDG_DATA_HOME/tavo or ~/.local/share/tavo)",
                                  options.data_folder));
    command.add(tavo::folder_flag(
        "--gallery", "where finished videos go (default DIR/gallery of the data folder)",
        options.gallery));
    command.add(tavo::folder_flag("--content",
                                  "the scenes and templates (default: the source tree's content/)",
                                  options.content));
    command.add(tavo::folder_flag("--archives",
                                  "the archives the scenes name (default: the build's archives/)",
                                  options.archives));
    command.add(
        tavo::switch_flag("--log", "print diagnostic lines as JSON lines too", options.log));
    // The second argument only marks a level as "(default)" in the help. The level used without
    // the flag is the one SessionOptions starts with, so the two have to be kept in step.
    command.add(tavo::loglevel_flag(options.log_level, tavo::LogLevel::info));
    command.add(
        tavo::seed_flag("repeat the engine's random choices (the watermark's place) run after run",
                        options.random_seed));
    command.add(tavo::switch_flag(
        "--stream",
        "for host programs: run each line as soon as it is read and answer it\n"
        "at once (SCRIPT is usually \"-\"); a bad line, a failed wait, or a message\n"
        "that no object or method takes or that a component refuses (it fails\n"
        "or logs why) is answered {\"frame\",\"error\"} and the session goes on;\n"
        "the end of the input ends it (exit 0)",
        options.stream));
    command.add(tavo::switch_flag(
        "--strict", "such a line, or such a message in a script, ends the session with exit 1",
        options.strict));
    command.add(tavo::progress_flag(
        "the progress of an export the session runs, on standard error: text, or\n"
        "json (one JSON line a step, then {\"done\": PATH} once the host is asked\n"
        "to show the video, or {\"error\": ...})",
        options.progress));
}

// Parses the flags, then takes one of two ways to run: --stream hands the open input to the
// session, which reads as it goes, while the other way parses the whole script first, so a bad
// line is reported with exit 2 before run_session is called.
int session_command(const std::vector<std::string>& args) {
    tavo::SessionOptions options;
    // Set before the parse, so that --content and --archives can replace them; set afterwards,
    // they would undo the flags.
    options.content = default_content();
    options.archives = default_archives();
    std::vector<std::string> scripts;
    tavo::Command command("session", "[OPTIONS] SCRIPT", session_description, session_footer);
    // At most one value: a second word is refused by the parse as "too many arguments".
    command.add_positional("SCRIPT", scripts, 1);
    add_session_flags(command, options);
    // A value here means the command is over: 0 after --help, 2 after a refused argument whose
    // message is already printed.
    if (std::optional<int> code = tavo::parse_or_exit(command, args)) {
        return *code;
    }
    // The command checks how many positional arguments are too many, not how few, so an absent
    // SCRIPT has to be caught here before front() is used on an empty vector.
    if (scripts.empty()) {
        return tavo::usage_error(std::cerr, "session", "session needs a SCRIPT");
    }
    // main has already routed the library lines at the default level; this repeats it with the
    // level the flags chose, before any session work starts.
    tavo::route_library_log(options.log_level);
    const std::string& script_file = scripts.front();
    if (options.stream) {
        if (script_file == "-") {
            return tavo::run_session_stream(std::cin, options, std::cout, std::cerr);
        }
        // Binary mode hands the bytes over unchanged on platforms that translate line ends. The
        // stream is a local that stays open until run_session_stream returns, since the session
        // reads from it while running.
        std::ifstream in(script_file, std::ios::binary);
        if (!in) {
            std::cerr << "tavo session: cannot read the script " << script_file << '\n';
            return 2;
        }
        return tavo::run_session_stream(in, options, std::cout, std::cerr);
    }
    tavo::SessionScript script;
    try {
        if (script_file == "-") {
            std::stringstream text;
            // Reads standard input to its end before anything runs. With empty input this
            // insertion sets the fail bit of `text`, yet str() still gives an empty string, so
            // parse simply receives an empty script.
            text << std::cin.rdbuf();
            script = tavo::SessionScript::parse(text.str());
        } else {
            script = tavo::SessionScript::load(script_file);
        }
    } catch (const tavo::ScriptError& failure) {
        // This handler has to stand before the std::exception one, because the first that matches
        // is taken. It adds the script's name to the message; the general handler prints the
        // message alone.
        std::cerr << "tavo session: " << script_file << ": " << failure.what() << '\n';
        return 2;
    } catch (const std::exception& failure) {
        std::cerr << "tavo session: " << failure.what() << '\n';
        return 2;
    }
    return tavo::run_session(script, options, std::cout, std::cerr);
}

// The starting values shared by render, preview and demo. They are returned by value, so each
// command changes its own copy.
tavo::RenderOptions render_defaults() {
    tavo::RenderOptions defaults;
    defaults.archive = std::filesystem::path(TAVO_ARCHIVES_DIR) / "beats.zip";
    defaults.content = default_content();
    defaults.archives = default_archives();
    defaults.sample_song = std::filesystem::path(TAVO_SAMPLES_DIR) / "song.mp3";
    // A slideshow without --song plays the bundled sample song, whole.
    defaults.slideshow_song = std::filesystem::path(TAVO_SAMPLES_DIR) / "song.mp3";
    return defaults;
}

// Calls parse directly and not through parse_or_exit, because a refusal may have to be written as
// JSON. `options` stays empty both when the parse refuses and when finish() finds the flags do not
// fit together, so the two kinds of error share one exit below, with the reason in `error`.
int render_command(const std::vector<std::string>& args) {
    tavo::RenderFlags flags(render_defaults());
    std::string error;
    std::optional<tavo::RenderOptions> options;
    switch (flags.command().parse(args, std::cout, error)) {
        case tavo::Command::Outcome::done:
            return 0;
        case tavo::Command::Outcome::refused:
            // Leaves `options` empty and `error` as parse filled it; the code after the switch
            // reports it.
            break;
        case tavo::Command::Outcome::run:
            options = flags.finish(error);
            break;
    }
    if (!options) {
        // A program that asked for JSON progress reads its usage error as JSON too.
        std::vector<std::string> progress = flags.command().given_values("progress");
        // given_values returns the raw text from the command line, so it can be asked even though
        // the flags were refused. The last of several --progress values counts: `--progress text
        // --progress json` reports in JSON, and an unknown form such as `xml` falls through to the
        // plain usage error.
        if (!progress.empty() && progress.back() == "json") {
            tavo::ProgressReport(std::cerr, true, "tavo render").error(error);
            return 2;
        }
        return tavo::usage_error(std::cerr, "render", error);
    }
    tavo::route_library_log(options->log_level);
    return tavo::run_render(*options, std::cerr);
}

// Builds a render command line from its own few flags and gives it to render's parser, so the demo
// goes through the same checks and defaults as `tavo render` and does not fill RenderOptions by
// hand.
int demo_command(const std::vector<std::string>& args) {
    std::filesystem::path output = "tavo-demo.mp4", data_folder, content, archives;
    bool yes = false, no = false;
    tavo::LogLevel level = tavo::LogLevel::quiet;
    tavo::Command command("demo", "[OPTIONS]", demo_description, "");
    command.add(tavo::folder_flag("-o,--output",
                                  "where the video goes (default: tavo-demo.mp4 in the current\n"
                                  "folder)",
                                  output));
    command.add(tavo::switch_flag("-y,--overwrite", "overwrite an existing OUT.mp4", yes));
    command.add(tavo::switch_flag("-n,--no-overwrite",
                                  "never overwrite it (with neither it is refused)", no));
    command.add(tavo::folder_flag(
        "--data-dir", "preferences and the persistent folder (default: a scratch folder)",
        data_folder));
    command.add(tavo::folder_flag("--content", "the scenes (default: the source tree's content/)",
                                  content));
    command.add(tavo::folder_flag(
        "--archives", "the archives the scenes name (default: the build's archives/)", archives));
    // The loop variable is a non-const reference so that std::move really moves the flag; the
    // temporary vector lives until the loop ends.
    for (tavo::Flag& flag : tavo::log_flags(level)) {
        command.add(std::move(flag));
    }
    if (std::optional<int> code = tavo::parse_or_exit(command, args)) {
        return *code;
    }
    std::string error;
    std::vector<std::string> flags;
    // An empty path means the flag was not given, because folder_flag refuses an empty value. Such
    // a folder is left out of the list, and render_defaults() then decides it.
    for (const auto& [flag, folder] :
         {std::pair{"--data-dir", &data_folder}, std::pair{"--content", &content},
          std::pair{"--archives", &archives}}) {
        if (!folder->empty()) {
            flags.insert(flags.end(), {flag, folder->string()});
        }
    }
    // If both were given, both are passed on, and render's parser judges the combination.
    for (const auto& [flag, chosen] : {std::pair{"-y", yes}, std::pair{"-n", no}}) {
        if (chosen) {
            flags.push_back(flag);
        }
    }
    const std::filesystem::path samples = TAVO_SAMPLES_DIR;
    for (const char* photo : {"photo_1.png", "photo_2.png", "photo_3.png"}) {
        flags.push_back("--photo");
        flags.push_back((samples / photo).string());
    }
    // The output is passed even when the user gave none, so the path printed at the end is the one
    // the render was asked to write.
    flags.insert(flags.end(), {"--song", (samples / "song.mp3").string(), "--start", "0", "--end",
                               "15", "-o", output.string()});
    std::optional<tavo::RenderOptions> options =
        tavo::parse_render_flags(flags, render_defaults(), error);
    if (!options) {
        // Matches the wording of a message from render's parser. If that wording changes, this
        // case turns into the general one below, with exit 1 and the hint about the build in place
        // of a usage error.
        if (error.starts_with("-y overwrites")) {
            return tavo::usage_error(std::cerr, "demo", error);
        }
        // Other refusals are taken to concern the bundled files, since this function wrote most of
        // the flags itself; hence exit 1 and not the 2 of bad use.
        std::cerr << "tavo demo: " << error << " (is the build complete?)\n";
        return 1;
    }
    // The level was parsed by the demo's own flags and is not in the list given to render's
    // parser, so it is set on the result directly.
    options->log_level = level;
    options->log = tavo::shows_engine_lines(level);
    tavo::route_library_log(level);
    int code = tavo::run_render(*options, std::cerr);
    if (code == 0) {
        // Printed on standard output, and only after success, while the render's own output stream
        // is standard error. The absolute path can be used from another folder.
        std::cout << "tavo demo: the video is " << std::filesystem::absolute(output).string()
                  << '\n';
    }
    return code;
}

// The call needs its `tavo::`, since the plain name would find this wrapper. The braces fill
// ListFolders in its declared order, content and then archives; both are paths, so swapping them
// would still compile.
int list_command(const std::vector<std::string>& args) {
    return tavo::list_command(args, {default_content(), default_archives()});
}

// The commands: their synopsis, what they do, and how they run.
struct CommandEntry {
    // The first word is the name main matches against; what follows it is for the help. Rewording
    // that first word renames the command.
    const char* synopsis;
    // May hold a line break, but main_help does not indent what follows it, so a second line has
    // to bring its own leading spaces.
    const char* summary;
    std::function<int(const std::vector<std::string>&)> run;
};

// Built on the first call and then shared, so the help and the dispatch in main read the same
// table and a new entry appears in both.
const std::vector<CommandEntry>& commands() {
    static const std::vector<CommandEntry> table = {
        {"session SCRIPT", "run the engine headless from the launch scene, driven by a host script",
         session_command},
        {"render", "make a video from a template, photos and a song (-o OUT.mp4)", render_command},
        {"demo", "render the bundled template with the bundled photos and song", demo_command},
        {"preview", "the user's work in a window, in real time with sound (render's flags)",
         [](const std::vector<std::string>& args) {
             return tavo::preview_command(args, render_defaults());
         }},
        {"pack DIR OUT", "pack a folder into an asset archive, checking it as the reader does",
         pack_command},
        {"inspect ARCHIVE", "list an archive's templates, assets and component types",
         inspect_command},
        {"beats SONG",
         "the spectrum value and the beats of a song, frame by frame (--plot OUT.png)",
         tavo::beats_command},
        {"messages [OBJECT]",
         "the host messages, host calls and payload records, with their fields",
         tavo::messages_command},
        {"list [KIND]",
         "the bundled templates, filters, transitions, effects, fast transitions,\n"
         "                   themes, frames and layers with the names the flags take",
         list_command},
    };
    return table;
}

std::string main_help() {
    std::string help = "usage: tavo COMMAND [OPTIONS]\n\nCommands:\n";
    for (const CommandEntry& entry : commands()) {
        std::string synopsis = entry.synopsis;
        // Pads the synopsis to 17 characters: `demo` (4) gets 13 spaces, `session SCRIPT` (14)
        // gets 3. At 17 or more, as with `messages [OBJECT]`, one space is used, which also keeps
        // the unsigned subtraction from wrapping round.
        help += "  " + synopsis +
                std::string(synopsis.size() < 17 ? 17 - synopsis.size() : 1, ' ') + entry.summary +
                "\n";
    }
    return help +
           "\nRun `tavo COMMAND --help` for a command's options (--name VALUE and --name=VALUE\n"
           "both work; every command takes --loglevel); `tavo --version` prints the version.\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Done before any command runs, so library lines are routed from the start; a command that has
    // its own level routes them again after its parse.
    tavo::route_library_log();
    // Taken only when it stands alone: `tavo --version x` goes on to the table and ends as an
    // unknown command.
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "tavo " << TAVO_VERSION << '\n';
        return 0;
    }
    // The empty test comes first because args[0] does not exist for an empty list.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << main_help();
        // Calling tavo with nothing counts as bad use, although the help is printed just the same.
        return args.empty() ? 2 : 0;
    }
    // Copied before the erase, which moves the next argument into its place; the command then sees
    // only its own arguments.
    std::string name = args[0];
    args.erase(args.begin());
    for (const CommandEntry& entry : commands()) {
        std::string synopsis = entry.synopsis;
        // For `render` find returns npos and substr takes the whole string; for `session SCRIPT`
        // it stops at the space. The match is exact, so abbreviations are unknown commands.
        if (synopsis.substr(0, synopsis.find(' ')) == name) {
            return entry.run(args);
        }
    }
    // With an empty command name the message reads `tavo: unknown command x` and points to `tavo
    // --help`.
    return tavo::usage_error(std::cerr, "", "unknown command " + name);
}
