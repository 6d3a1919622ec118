// tavo: the content engine on the command line.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/archive_commands.hpp"
#include "cli/beats_command.hpp"
#include "cli/library_log.hpp"
#include "cli/messages_command.hpp"
#include "cli/preview_command.hpp"
#include "cli/render_command.hpp"
#include "cli/session.hpp"
#include "cli/system_runtime.hpp"

namespace {

constexpr const char* main_help = R"(usage: tavo COMMAND [OPTIONS]

Commands:
  session SCRIPT   run the engine headless from the launch scene, driven by a host script
  render           make a video from a template, photos and a song (-o OUT.mp4)
  demo             render the bundled template with the bundled photos and song
  preview          the user's work in a window, in real time with sound (render's flags)
  pack DIR OUT     pack a folder into an asset archive, checking it as the reader does
  inspect ARCHIVE  list an archive's templates, assets and component types
  beats SONG       the spectrum value and the beats of a song, frame by frame (--plot OUT.png)
  messages [OBJECT]  the host messages, host calls and payload records, with their fields

Run `tavo COMMAND --help` for a command's options; `tavo --version` prints the version.
)";

constexpr const char* session_help = R"(usage: tavo session [OPTIONS] SCRIPT

Runs the engine headless from the launch scene and plays SCRIPT ("-" reads standard input):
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
and with --log {"frame","log"}.

Options:
  --fps N          frames per second of the fixed-step clock (default 60)
  --screen WxH     screen size (default 720x1280)
  --data-dir DIR   preferences and the persistent folder, kept between runs
                   (default $XDG_DATA_HOME/tavo or ~/.local/share/tavo)
  --gallery DIR    where finished videos go (default DIR/gallery of the data folder)
  --content DIR    the scenes and templates (default: the source tree's content/)
  --archives DIR   the archives the scenes name (default: the build's archives/)
  --log            print diagnostic lines as JSON lines too
  --seed N         repeat the engine's random choices (the watermark's place) run after run
Exit codes: 0 done, 1 a wait timed out or the engine could not start, 2 bad arguments or a
bad script line.

For host programs:
  --stream         run each line as soon as it is read and answer it at once (SCRIPT is
                   usually "-"); a bad line, a failed wait, or a message that no object or
                   method takes or that a component refuses (it fails or logs why) is
                   answered {"frame","error"} and the session goes on; the end of the input
                   ends it (exit 0)
  --strict         such a line, or such a message in a script, ends the session with exit 1
)";

constexpr const char* render_help = R"(usage: tavo render [OPTIONS] -o OUT.mp4

Makes a video the way the app does: loads the template with the photos and the song into the
preview, applies the choices below, exports, and copies the finished MP4 from the gallery.

Options:
  --template ARCHIVE   the beat template's archive (default: the bundled sample beats)
  --prefab NAME        the template in the archive (default: its first beat template)
  --photo PATH         a photo; repeat for several (several make a multi-photo video)
  --song PATH          the song (default: the template's own)
  --start S, --end S   the part of the song, in seconds (default: all of it)
  --ratio R            9:16 (default), 4:5, 1:1 or 16:9
  --quality Q          720 (default), 480 or 360
  --filter N           the filter for one photo (catalogue index)
  --transition N       the transition for several photos (catalogue index)
  --text TEXT          a text for the template's next text slot; repeat in slot order
  --beat V             the beat strength slider
  --simulation V       the particle simulation slider
  --layer N            taps on the layer button
  --frame ARCHIVE?NAME a decorative frame
  --no-watermark       export without the watermark
  --api LEVEL          the Android API level the host reports (default 30)
  --data-dir DIR       preferences and the persistent folder (default: a scratch folder)
  --gallery DIR        where the host stores finished videos
  --content DIR        the scenes (default: the source tree's content/)
  --archives DIR       the archives the scenes name (default: the build's archives/)
  --log                print the system's diagnostic lines (and FFmpeg's) to standard error
  --seed N             repeat the random choices (the watermark's place) run after run
  --slideshow [ARCHIVE?]NAME
                       a photo slideshow of that theme instead of a beat template (default
                       archive: the bundled slideshow_themes.zip); the video is as long as the
                       theme, its song (default: the bundled sample song, whole) loops
  --orientation O      a story theme's variant: square, portrait (default) or landscape
  --black              a story theme's black variant
  --name TEXT          a slideshow theme's next name text; repeat in text order
  --day D, --month M   a movie theme's day (1 to 31) and month (1 to 12 or a name)
  -o OUT.mp4           where the video goes (a file, not standard output)
  -y                   overwrite OUT.mp4 if it exists
  -n                   never overwrite OUT.mp4 (without -y or -n an existing one is refused)
The template over your own video instead of photos (ratios 9:16, 4:5 and 1:1):
  --video PATH         the video (H.264, HEVC or VP9 in MP4, MOV or WebM; a phone's turn is
                       applied); it loops its trim behind the template, muted: the song is heard
  --video-start MS     where its trim starts, in milliseconds (default 0)
  --video-end MS       where its trim ends, in milliseconds (default: the video's end)
  --fit MODE           fit (default: whole, over a blurred copy of itself), fill or stretch
  --zoom V             the fit box's zoom, as the app's slider sends it
  --effect N           the video effect (catalogue index)
Progress goes to standard error. Exit codes: 0 written; 1 the video could not be made, or a
request could not be honoured (a photo that does not decode, a filter, transition or frame
that is not there, more photos than the transition shows, a ratio the template lacks, a start
past the song's end, an output that cannot be written or exists); 2 bad flags or missing files.
What can be known before rendering is refused before anything is rendered.

Fast transitions:
  --fast-transition [ARCHIVE?]NAME
                       the photos cycled through a transition scene instead of a beat
                       template (a bare NAME from the bundled fast_transitions archive); with
                       --photo, --song (default: the bundled sample song), --start, --end,
                       --ratio 9:16, 4:5 or 1:1, --quality. The video lasts the animation.
)";

constexpr const char* demo_help = R"(usage: tavo demo [OPTIONS]

Renders the bundled sample template with the bundled photos and song and prints where the
video is.

Options:
  -o OUT.mp4       where the video goes (default: tavo-demo.mp4 in the current folder)
  -y, -n           overwrite an existing OUT.mp4, or never (with neither it is refused)
  --data-dir DIR   preferences and the persistent folder (default: a scratch folder)
  --content DIR    the scenes (default: the source tree's content/)
  --archives DIR   the archives the scenes name (default: the build's archives/)
)";

int usage_error(const std::string& message, const char* help_hint) {
    std::cerr << "tavo: " << message << "\n"
              << "Try `tavo " << help_hint << " --help`.\n";
    return 2;
}

bool parse_size(const std::string& text, int& width, int& height) {
    std::size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    auto parse = [](std::string_view part, int& value) {
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        return error == std::errc() && end == part.data() + part.size() && value > 0 &&
               value <= 16384;
    };
    return parse(std::string_view(text).substr(0, x), width) &&
           parse(std::string_view(text).substr(x + 1), height);
}

std::filesystem::path default_content() {
    return TAVO_CONTENT_DIR;
}

std::filesystem::path default_archives() {
    return TAVO_ARCHIVES_DIR;
}

int session_command(const std::vector<std::string>& args) {
    tavo::SessionOptions options;
    options.content = default_content();
    options.archives = default_archives();
    std::string script_file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            std::cout << session_help;
            return 0;
        } else if (arg == "--fps") {
            double fps = 0;
            if (!value(text) ||
                std::from_chars(text.data(), text.data() + text.size(), fps).ec != std::errc() ||
                !(fps > 0 && fps <= 1000)) {
                return usage_error("--fps takes a number of frames per second (1..1000)",
                                   "session");
            }
            options.frames_per_second = fps;
        } else if (arg == "--screen") {
            if (!value(text) || !parse_size(text, options.screen_width, options.screen_height)) {
                return usage_error("--screen takes WIDTHxHEIGHT, e.g. 720x1280", "session");
            }
        } else if (arg == "--data-dir") {
            if (!value(text)) {
                return usage_error("--data-dir takes a folder", "session");
            }
            options.data_folder = text;
        } else if (arg == "--gallery") {
            if (!value(text)) {
                return usage_error("--gallery takes a folder", "session");
            }
            options.gallery = text;
        } else if (arg == "--content") {
            if (!value(text)) {
                return usage_error("--content takes a folder", "session");
            }
            options.content = text;
        } else if (arg == "--archives") {
            if (!value(text)) {
                return usage_error("--archives takes a folder", "session");
            }
            options.archives = text;
        } else if (arg == "--log") {
            options.log = true;
        } else if (arg == "--stream") {
            options.stream = true;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--seed") {
            options.random_seed = value(text) ? tavo::parse_random_seed(text) : std::nullopt;
            if (!options.random_seed) {
                return usage_error("--seed takes a whole number from 0 to 4294967295", "session");
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option " + arg, "session");
        } else if (script_file.empty()) {
            script_file = arg;
        } else {
            return usage_error("one script only", "session");
        }
    }
    if (script_file.empty()) {
        return usage_error("session needs a SCRIPT", "session");
    }
    if (options.stream) {
        if (script_file == "-") {
            return tavo::run_session_stream(std::cin, options, std::cout, std::cerr);
        }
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
            text << std::cin.rdbuf();
            script = tavo::SessionScript::parse(text.str());
        } else {
            script = tavo::SessionScript::load(script_file);
        }
    } catch (const tavo::ScriptError& failure) {
        std::cerr << "tavo session: " << script_file << ": " << failure.what() << '\n';
        return 2;
    } catch (const std::exception& failure) {
        std::cerr << "tavo session: " << failure.what() << '\n';
        return 2;
    }
    return tavo::run_session(script, options, std::cout, std::cerr);
}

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

int render_command(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout << render_help;
            return 0;
        }
    }
    std::string error;
    std::optional<tavo::RenderOptions> options =
        tavo::parse_render_flags(args, render_defaults(), error);
    if (!options) {
        return usage_error(error, "render");
    }
    return tavo::run_render(*options, std::cerr);
}

int demo_command(const std::vector<std::string>& args) {
    std::vector<std::string> flags;
    std::string output = "tavo-demo.mp4";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::cout << demo_help;
            return 0;
        } else if ((args[i] == "--data-dir" || args[i] == "--content" || args[i] == "--archives") &&
                   i + 1 < args.size()) {
            flags.push_back(args[i]);
            flags.push_back(args[++i]);
        } else if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size()) {
            output = args[++i];
        } else if (args[i] == "-y" || args[i] == "-n") {
            flags.push_back(args[i]);
        } else {
            return usage_error("unknown argument " + args[i], "demo");
        }
    }
    const std::filesystem::path samples = TAVO_SAMPLES_DIR;
    for (const char* photo : {"photo_1.png", "photo_2.png", "photo_3.png"}) {
        flags.push_back("--photo");
        flags.push_back((samples / photo).string());
    }
    flags.insert(flags.end(), {"--song", (samples / "song.mp3").string(), "--start", "0", "--end",
                               "15", "-o", output});
    std::string error;
    std::optional<tavo::RenderOptions> options =
        tavo::parse_render_flags(flags, render_defaults(), error);
    if (!options) {
        std::cerr << "tavo demo: " << error << " (is the build complete?)\n";
        return 1;
    }
    int code = tavo::run_render(*options, std::cerr);
    if (code == 0) {
        std::cout << "tavo demo: the video is " << std::filesystem::absolute(output).string()
                  << '\n';
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    tavo::route_library_log();
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "tavo " << TAVO_VERSION << '\n';
        return 0;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << main_help;
        return args.empty() ? 2 : 0;
    }
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "session") {
        return session_command(args);
    }
    if (command == "render") {
        return render_command(args);
    }
    if (command == "demo") {
        return demo_command(args);
    }
    if (command == "preview") {
        return tavo::preview_command(args, render_defaults());
    }
    if (command == "pack") {
        return pack_command(args);
    }
    if (command == "inspect") {
        return inspect_command(args);
    }
    if (command == "beats") {
        return tavo::beats_command(args);
    }
    if (command == "messages") {
        return tavo::messages_command(args);
    }
    return usage_error("unknown command " + command, "");
}
