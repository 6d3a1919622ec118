#include "cli/preview_command.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli/preview_player.hpp"

namespace tavo {

namespace {

constexpr const char* help = R"(usage: tavo preview [OPTIONS]

Opens the user's work in a window, playing in real time with sound through the audio device:
the template, photos, song and every choice of `tavo render` (see `tavo render --help`; -o, -y
and -n do not apply: an export from the window goes to the gallery). Without --photo or
--video the bundled sample photos are shown.

The bar over the screen stands in for the app around the engine: the catalogues, the texts,
the song, the export quality, play, export and the ratios (texts and the song are typed in
the bar: Enter takes the next, Escape leaves them as they were). Keys: Space play/pause
(replay when stopped), 1-4 the ratio 9:16, 4:5, 1:1, 16:9, F/T/V the filter, transition and
video-effect catalogues, E export, F3 the frame rate, F11 full screen, Escape back (leaves
the preview).

Options of the window:
  --headless       no window (for scripts and tests); needs --seconds
  --seconds S      close S seconds after the work is shown (default: when the window closes)
  --screenshot F   write the last frame to F (PNG)
  --window WxH     the window's size in points (default: most of the screen's height)
  --statistics     print the frame times and audio underruns at the end
  --press KEY      press KEY once the work is shown (repeatable; "F", "3", "Space", "E")
After an export the work comes back with every choice it was exported with. SIGINT or
SIGTERM stops it (during an export, leaving no video).
Exit codes: 0 done, 1 the work could not be shown (as `tavo render` refuses) or it was
interrupted, 2 bad flags, missing files or no display.
)";

int usage(const std::string& message) {
    std::cerr << "tavo preview: " << message << "\nTry `tavo preview --help`.\n";
    return 2;
}

std::optional<double> positive(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !(value > 0)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

int preview_command(const std::vector<std::string>& args, RenderOptions defaults) {
    PreviewChoices choices;
    std::vector<std::string> render_flags;
    bool photo_or_video = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << help;
            return 0;
        }
        if (arg == "--headless" || arg == "--statistics") {
            (arg == "--headless" ? choices.headless : choices.statistics) = true;
            continue;
        }
        if (arg == "-o" || arg == "--output" || arg == "-y" || arg == "-n") {
            return usage(arg + ": an export from the window goes to the gallery");
        }
        const bool own =
            arg == "--seconds" || arg == "--screenshot" || arg == "--window" || arg == "--press";
        if (own && i + 1 >= args.size()) {
            return usage(arg + " needs a value");
        }
        if (arg == "--seconds") {
            std::optional<double> seconds = positive(args[++i]);
            if (!seconds) {
                return usage("--seconds takes a positive number");
            }
            choices.seconds = *seconds;
        } else if (arg == "--press") {
            choices.keys.push_back(args[++i]);
        } else if (arg == "--screenshot") {
            choices.screenshot = args[++i];
        } else if (arg == "--window") {
            const std::string& size = args[++i];
            int width = 0, height = 0;
            char separator = 0;
            if (std::sscanf(size.c_str(), "%dx%d%c", &width, &height, &separator) != 2 ||
                width < 64 || height < 64 || width > 8192 || height > 8192) {
                return usage("--window takes WxH, each 64 to 8192");
            }
            choices.window_width = width;
            choices.window_height = height;
        } else {
            photo_or_video = photo_or_video || arg == "--photo" || arg == "--video";
            render_flags.push_back(arg);
        }
    }
    if (choices.headless && choices.seconds <= 0) {
        return usage("--headless needs --seconds: nobody can close it");
    }
    if (!choices.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::cerr << "tavo preview: no display for the preview window (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set); --headless runs without a window\n";
        return 2;
    }
    if (!photo_or_video) {
        const std::filesystem::path samples = defaults.sample_song.parent_path();
        for (const char* photo : {"photo_1.png", "photo_2.png", "photo_3.png"}) {
            render_flags.push_back("--photo");
            render_flags.push_back((samples / photo).string());
        }
    }
    defaults.stays_in_gallery = true;
    std::string error;
    std::optional<RenderOptions> options = parse_render_flags(render_flags, defaults, error);
    if (!options) {
        return usage(error);
    }
    choices.render = *options;
    return PreviewPlayer(std::move(choices), std::cout, std::cerr).run();
}

}  // namespace tavo
