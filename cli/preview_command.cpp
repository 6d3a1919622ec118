/*
 * Turns the arguments of `tavo preview` into a PreviewChoices and runs a PreviewPlayer with it,
 * whose exit code becomes the command's. The work itself is described by the flags shared with
 * `tavo render`, which RenderFlags collects, while the flags in the window group write straight
 * into `choices` through lambdas that hold it by reference. Combinations of flags are checked once
 * parsing is over, and every refusal returns before a player exists.
 */
#include "cli/preview_command.hpp"

#include <cstdlib>
#include <iostream>

#include "cli/options.hpp"
#include "cli/preview_player.hpp"
#include "cli/render_flags.hpp"

namespace tavo {

namespace {

// The keys named here are acted on in PreviewPlayer::press_key (Escape outside a dialog in the
// window's on_escape), so a key changed there needs its wording changed here.
constexpr const char* description =
    R"(Opens the user's work in a window, playing in real time with sound through the audio device:
the template, photos, song and every choice of `tavo render` (see `tavo render --help`; -o, -y
and -n do not apply: an export from the window goes to the gallery). Without --photo or
--video the bundled sample photos are shown.

The bar over the screen stands in for the app around the engine: the catalogues, the texts,
the song, the export quality, play, export and the ratios (texts and the song are typed in
the bar: Enter takes the next, Escape leaves them as they were). Keys: Space play/pause
(replay when stopped), 1-4 the ratio 9:16, 4:5, 1:1, 16:9, F/T/V the filter, transition and
video-effect catalogues, E export, F3 the frame rate, F11 full screen, Escape back (leaves
the preview).)";

}  // namespace

int preview_command(const std::vector<std::string>& args, RenderOptions defaults) {
    PreviewChoices choices;
    defaults.stays_in_gallery = true;
    // Without --photo or --video the bundled sample photos (a --photo replaces them).
    const std::filesystem::path samples = defaults.sample_song.parent_path();
    // The photos are looked for beside the sample song: with a song at `samples/song.mp3` the
    // first is `samples/photo_1.png`.
    for (const char* photo : {"photo_1.png", "photo_2.png", "photo_3.png"}) {
        defaults.photos.push_back(samples / photo);
    }
    RenderFlags flags(
        defaults, "preview", "[OPTIONS]", description,
        "After an export the work comes back with every choice it was exported with.\n"
        "SIGINT or SIGTERM stops it (during an export, leaving no video).\n"
        "Exit codes: 0 done, 1 the work could not be shown (as `tavo render` "
        "refuses) or it was\ninterrupted, 2 bad flags, missing files or no display.");
    Command& command = flags.command();
    const char* window = "The window";
    command.add(switch_flag("--headless", "no window (for scripts and tests); needs --seconds",
                            choices.headless, window));
    command.add({"--seconds",
                 "S",
                 "close S seconds after the work is shown (default: when the window closes)",
                 FlagKind::number,
                 [&choices](const std::string& value) {
                     std::optional<double> seconds = flag_number(value);
                     // A handler returns what is wrong with the value, or an empty string when it
                     // is taken. The test is written as !(x > 0) so that NaN, which compares false
                     // with everything, is refused too. Zero is refused because a `seconds` of 0
                     // stands for no time limit.
                     if (!seconds || !(*seconds > 0)) {
                         return std::string("--seconds takes a positive number");
                     }
                     choices.seconds = *seconds;
                     return std::string();
                 },
                 {},
                 window});
    command.add({"--screenshot",
                 "F",
                 "write the last frame to F (PNG)",
                 FlagKind::path,
                 [&choices](const std::string& value) {
                     choices.screenshot = value;
                     return std::string();
                 },
                 {},
                 window});
    Flag size =
        size_flag("--window", "the window's size in points (default: most of the\nscreen's height)",
                  64, 8192, choices.window_width, choices.window_height);
    // size_flag is given no group, so it is set here, before the flag is moved into the command.
    size.group = window;
    command.add(std::move(size));
    command.add(switch_flag("--statistics", "print the frame times and audio underruns at the end",
                            choices.statistics, window));
    // Each use appends, so `--press F --press 3` ends as F, then 3. The names are not checked
    // here: press_key does nothing for one it does not know.
    Flag press{"--press",
               "KEY",
               "press KEY once the work is shown (repeatable; \"F\", \"3\", \"Space\", \"E\")",
               FlagKind::text,
               [&choices](const std::string& value) {
                   choices.keys.push_back(value);
                   return std::string();
               },
               [&choices] { choices.keys.clear(); },
               window};
    command.add(std::move(press));
    if (std::optional<int> code = parse_or_exit(command, args)) {
        return *code;
    }
    std::string error;
    // The parser takes these flags because they come with the shared render flags, so they have to
    // be refused by hand. They are looked up by long name and reported by the short one.
    for (const char* key : {"output", "overwrite", "no-overwrite"}) {
        if (command.given(key)) {
            return usage_error(std::cerr, "preview",
                               std::string(key == std::string("output")      ? "-o"
                                           : key == std::string("overwrite") ? "-y"
                                                                             : "-n") +
                                   ": an export from the window goes to the gallery");
        }
    }
    // The parser lets only positive numbers through, so a value of 0 here means that --seconds was
    // not given.
    if (choices.headless && choices.seconds <= 0) {
        return usage_error(std::cerr, "preview", "--headless needs --seconds: nobody can close it");
    }
    // Only a first check that X11 or Wayland is announced. Opening the window can still fail
    // later, which the player also answers with 2.
    if (!choices.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::cerr << "tavo preview: no display for the preview window (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set); --headless runs without a window\n";
        return 2;
    }
    if (command.given("video") && !command.given("photo")) {
        flags.options().photos.clear();  // the user's video instead of the sample photos
    }
    std::optional<RenderOptions> options = flags.finish(error);
    if (!options) {
        return usage_error(std::cerr, "preview", error);
    }
    // The log level is known only once finish has produced the options.
    route_library_log(options->log_level);
    choices.render = *options;
    return PreviewPlayer(std::move(choices), std::cout, std::cerr).run();
}

}  // namespace tavo
