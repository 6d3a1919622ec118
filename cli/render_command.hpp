#pragma once
// `tavo render`: user data from flags, the preview and the export driven through host
// messages, and the finished MP4 copied out of the gallery.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/library_log.hpp"
#include "cli/output_file.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/json.hpp"

namespace tavo {

struct RenderOptions {
    std::filesystem::path archive;  // the beat template's archive
    std::string prefab;             // empty: the archive's first template
    std::vector<std::filesystem::path> photos;
    std::filesystem::path song;  // empty: the template's own song
    std::optional<double> start, end;
    std::string size_code = "0";  // from --ratio
    std::string quality = "720";
    std::optional<int> filter, transition;
    std::vector<std::string> texts;
    std::vector<std::string> titles;  // the title slots, in order (the preview's text dialog)
    std::optional<float> beat, simulation;
    std::optional<int> layer;
    std::string frame;  // "archive?name"
    bool no_watermark = false;
    bool log = false;  // diagnostic lines to standard error
    int api = 30;
    std::optional<std::uint32_t> seed;  // --seed: the random choices repeat
    std::filesystem::path data_folder;  // empty: a scratch folder, removed afterwards
    std::filesystem::path gallery;
    std::filesystem::path content;
    std::filesystem::path archives;  // the archives the scenes name
    std::filesystem::path output;
    Overwrite overwrite = Overwrite::refuse;  // -y always, -n never

    // --fast-transition [ARCHIVE?]NAME: the photos through a transition scene, a bare NAME from
    // the bundled fast_transitions archive; without --song the song is `sample_song`.
    std::string fast_transition;
    std::filesystem::path sample_song;
    // A photo slideshow (--slideshow [ARCHIVE?]NAME) instead of a beat template.
    std::string slideshow;                    // the theme; empty: a beat template
    std::filesystem::path slideshow_archive;  // empty: ARCHIVES/slideshow_themes.zip
    std::filesystem::path slideshow_song;     // the song without --song (the sample song)
    std::string orientation = "1";  // the theme payload's code: 0 square, 1 portrait, 2 landscape
    bool black = false;
    std::vector<std::string> names;  // --name, in the theme's text order
    std::string day, month;
    // The user's own video behind the template (--video) instead of photos: its trim in
    // milliseconds (none: the whole video), the scale mode "fit", "fill" or "stretch", the fit
    // box's zoom as the host's slider sends it, and the video effect of the catalogue.
    std::filesystem::path video;
    std::optional<double> video_start, video_end;
    std::string fit = "fit";
    std::optional<double> zoom;
    std::optional<int> effect;

    // `tavo preview`: the video stays in the gallery, so no -o is asked for.
    bool stays_in_gallery = false;

    // --loglevel (`log` is whether it shows the engine's lines); --progress json: the progress
    // and the outcome as JSON lines.
    LogLevel log_level = LogLevel::quiet;
    bool progress_json = false;
};

// The flags of `tavo render` (the defaults filled in by the caller); nullopt and `error` on a
// bad flag, a bad value or a missing file.
std::optional<RenderOptions> parse_render_flags(const std::vector<std::string>& args,
                                                RenderOptions defaults, std::string& error);
// The user data a host would send for these options.
Json render_user_data(const RenderOptions& options, double song_seconds);

// The transition archive and the scene's name that --fast-transition names.
std::filesystem::path fast_transition_archive(const RenderOptions& options);
std::string fast_transition_name(const RenderOptions& options);
// The description a host would send to start the fast transition.
Json fast_transition_description(const RenderOptions& options, double song_seconds);

// Runs the road; progress and errors go to `err`. Exit codes: 0 written, 1 the road failed or
// a request could not be honoured (refused before rendering wherever that can be known).
int run_render(const RenderOptions& options, std::ostream& err);

class SystemRuntime;

// What the road hands over where the export would start.
struct RenderHandOver {
    SystemRuntime& runtime;
    double length;  // the video's length in seconds
    // How far an export has come (0 to 1) while the export scene records; none before.
    std::function<std::optional<double>()> progress;
    const std::vector<std::string>& log;  // the system's diagnostic lines so far
};

// The same road driven for a window: the system on the real-time clock, each frame shown
// (`after_step`, false once the user has closed the window), and at the point where the export
// would start, `hand_over` runs the window until it is closed. Messages say `command`.
struct RenderDrive {
    std::string command = "tavo render";
    double frames_per_second = 60;
    std::function<bool(SystemRuntime&)> after_step;
    std::function<int(const RenderHandOver&)> hand_over;
};

// Runs the road as `drive` says (the data folder is the chosen or the desktop's default one).
// Exit codes as `run_render`; 0 when the window was closed before the road was done.
int drive_render(const RenderOptions& options, std::ostream& err, const RenderDrive& drive);

}  // namespace tavo
