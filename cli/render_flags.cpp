/*
 * Turns the command-line flags of a render into a RenderOptions in two stages. The constructor
 * gives the command a list of flags whose functions check one value on its own and write it
 * straight into the shared options_, or set a catalogue name aside in a member until it can be
 * looked up. Then finish takes a copy of those options and does what needs several flags at once:
 * it resolves the names, fills in what follows from other choices, and refuses contradictions and
 * missing files. The order is construct, parse through command(), then finish, as
 * parse_render_flags does; finish before parsing would see only the defaults. Problems travel as
 * text: an empty string from a flag's function means the value was taken.
 */
#include "cli/render_flags.hpp"

#include <sstream>

#include "cli/list_command.hpp"
#include "cli/render_checks.hpp"
#include "cli/render_video.hpp"

namespace tavo {

namespace {

// The fallback for `about`: the constructor uses it when the caller passes an empty string there,
// so another command built on this class can describe itself.
constexpr const char* description =
    "Makes a video the way the app does: loads the template with the photos and the song into\n"
    "the preview, applies the choices below, exports, and copies the finished MP4 from the\n"
    "gallery.";

// The fallback for an empty `ending`. It spells out the refusals and the exit codes for the user,
// so a change to the checks in finish may need a change of wording here.
constexpr const char* footer =
    "Progress goes to standard error (--progress json: one JSON line a step, then {\"done\": "
    "PATH}\nor {\"error\": MESSAGE}). Exit codes: 0 written; 1 the video could not be made, or a\n"
    "request could not be honoured (a photo that does not decode, a filter, transition or frame\n"
    "that is not there, more photos than the transition shows, a ratio the template lacks, a\n"
    "start past the song's end, an output that cannot be written or exists); 2 bad flags, a bad\n"
    "edit file or missing files. What can be known before rendering is refused before anything\n"
    "is rendered. `tavo list` shows the names and indexes the flags take.";

// The code a flag's value names in `table` of {name, code}.
std::optional<std::string> code_named(
    const std::string& value, std::initializer_list<std::pair<const char*, const char*>> table) {
    // The match is exact, case included. With the ratio table, "4:5" gives "1", while "4/5" falls
    // through to nullopt and the caller words the refusal.
    for (const auto& [name, code] : table) {
        if (value == name) {
            return code;
        }
    }
    return std::nullopt;
}

using Apply = std::function<std::string(const std::string&)>;

// The contract for `apply`: store the value and return an empty string, or leave the option alone
// and return the message for the user. A flag built without `group` carries an empty one, which
// the constructor looks for later.
Flag flag(const char* names, const char* value_name, const char* help, FlagKind kind, Apply apply,
          const char* group = "") {
    return {names, value_name, help, kind, std::move(apply), {}, group};
}

// A repeatable flag adding to `into`.
template <class Item>
Flag list_flag(const char* names, const char* value_name, const char* help, FlagKind kind,
               std::vector<Item>& into, const char* group = "") {
    Flag made = flag(
        names, value_name, help, kind,
        [&into](const std::string& value) {
            // Item is a string or a path; both can be built from the flag's text. The vector is
            // held by reference, so it has to outlive the flag.
            into.push_back(value);
            return std::string();
        },
        group);
    // Repeating this flag appends, where the single-value helpers below overwrite, so it also has
    // to offer a way to empty the vector before new values go in.
    made.clear = [&into] { into.clear(); };
    return made;
}

Flag text_flag(const char* names, const char* value_name, const char* help, FlagKind kind,
               std::string& into, const char* group = "") {
    return flag(
        names, value_name, help, kind,
        [&into](const std::string& value) {
            into = value;
            return std::string();
        },
        group);
}

Flag path_flag(const char* names, const char* value_name, const char* help,
               std::filesystem::path& into, const char* group = "") {
    return flag(
        names, value_name, help, FlagKind::path,
        [&into](const std::string& value) {
            into = value;
            return std::string();
        },
        group);
}

// A number of at least 0 (seconds, milliseconds, a zoom).
Flag amount_flag(const char* names, const char* value_name, const char* help,
                 std::optional<double>& into, const char* what, const char* group = "") {
    // `what` is the whole message for a bad value and is kept as a bare pointer, so pass a string
    // literal. Text that is no number and a negative number get the same message; 0 is accepted.
    return flag(
        names, value_name, help, FlagKind::number,
        [&into, what](const std::string& value) {
            std::optional<double> amount = flag_number(value);
            if (!amount || *amount < 0) {
                return std::string(what);
            }
            into = *amount;
            return std::string();
        },
        group);
}

// Unlike amount_flag this takes negative values and sets no range. The optional stays empty unless
// the flag is given, which keeps "not set" apart from a slider at 0.
Flag level_flag(const char* names, const char* help, std::optional<float>& into) {
    return flag(names, "V", help, FlagKind::number, [&into](const std::string& value) {
        std::optional<double> level = flag_number(value);
        if (!level) {
            return std::string("not a number");
        }
        into = static_cast<float>(*level);
        return std::string();
    });
}

}  // namespace

// Takes an index or a name for the same option and keeps the two from competing. A whole number
// goes into `into` at once; other text waits in `name` until finish looks it up. Returns the
// problem, or an empty string when the value was taken.
std::string RenderFlags::index_flag(const std::string& kind, const std::string& value,
                                    std::optional<int>& into, std::string& name) {
    if (std::optional<long long> index = flag_whole(value)) {
        // Digits are read as an index, so -1 is refused here and not tried as a name. The upper
        // bound also keeps the cast to int below from overflowing.
        if (*index < 0 || *index > 1'000'000) {
            return "not a whole number from 0 (nor a name of `tavo list " + kind + "`)";
        }
        into = static_cast<int>(*index);
        // Makes the last flag win. After `--filter Warm --filter 3` the name has to go, or finish
        // would look up Warm and replace the 3. The other way round needs no clearing, since
        // finish lets a waiting name overwrite the index.
        name.clear();
        return {};
    }
    if (value.empty()) {
        return "not a whole number nor a name";
    }
    name = value;  // looked up once --content is known
    return {};
}

// Builds the flag table over options_, which starts as the caller's defaults, so a flag that is
// not given leaves its default in place. The flags' functions hold references to options_ and
// `this`; the object must therefore stay where it was built for as long as its command is used.
RenderFlags::RenderFlags(RenderOptions defaults, const std::string& name, const std::string& usage,
                         const std::string& about, const std::string& ending)
    : options_(std::move(defaults)),
      command_(name, usage, about.empty() ? description : about, ending.empty() ? footer : ending) {
    // A lambda capturing `&o` refers to options_ itself and not to this local name, so it stays
    // valid after the constructor returns.
    RenderOptions& o = options_;
    const char* video =
        "The template over your own video instead of photos (ratios 9:16, 4:5, 1:1)";
    const char* slideshow = "Photo slideshows";
    const char* fast = "Fast transitions";
    // Not passed to the helpers like the three group texts above; the loop at the end of the
    // constructor assigns it by flag name.
    const char* common = "Folders and the run";
    std::vector<Flag> flags = {
        path_flag("--template", "ARCHIVE",
                  "the beat template's archive (default: the bundled sample beats)", o.archive),
        text_flag("--prefab", "NAME",
                  "the template in the archive (default: its first beat\n"
                  "template; `tavo list templates`)",
                  FlagKind::text, o.prefab),
        list_flag("--photo", "PATH",
                  "a photo; repeat for several (several make a multi-photo\nvideo)", FlagKind::path,
                  o.photos),
        path_flag("--song", "PATH", "the song (default: the template's own)", o.song),
        amount_flag("--start", "S", "where the song's part starts, in seconds (default: 0)",
                    o.start, "not a number of seconds"),
        amount_flag("--end", "S", "where it ends, in seconds (default: the song's end)", o.end,
                    "not a number of seconds"),
        flag("--ratio", "R", "9:16 (default), 4:5, 1:1 or 16:9", FlagKind::text,
             [&o](const std::string& value) {
                 // The option holds the code and not the ratio as typed: `--ratio 1:1` stores "2".
                 // A ratio outside the table is refused and the earlier code stays.
                 std::optional<std::string> code =
                     code_named(value, {{"9:16", "0"}, {"4:5", "1"}, {"1:1", "2"}, {"16:9", "3"}});
                 if (!code) {
                     return std::string("the ratio is one of 9:16, 4:5, 1:1, 16:9");
                 }
                 o.size_code = *code;
                 return std::string();
             }),
        flag("--quality", "Q", "720 (default), 480 or 360", FlagKind::text,
             [&o](const std::string& value) {
                 if (value != "720" && value != "480" && value != "360") {
                     return std::string("the quality is one of 720, 480, 360");
                 }
                 o.quality = value;
                 return std::string();
             }),
        flag("--filter", "N|NAME", "the filter for one photo (catalogue index or name)",
             FlagKind::either,
             [this](const std::string& value) {
                 // Captures `this` and not just `o`, because the index lives in options_ while the
                 // waiting name is a member beside it. The transition, layer and effect flags work
                 // the same way.
                 return index_flag("filters", value, options_.filter, filter_name_);
             }),
        flag("--transition", "N|NAME",
             "the transition for several photos (catalogue index or name)", FlagKind::either,
             [this](const std::string& value) {
                 return index_flag("transitions", value, options_.transition, transition_name_);
             }),
        list_flag("--text", "TEXT",
                  "a text for the template's next text slot; repeat in slot order", FlagKind::text,
                  o.texts),
        level_flag("--beat", "the beat strength slider", o.beat),
        level_flag("--simulation", "the particle simulation slider", o.simulation),
        flag("--layer", "N|NAME", "taps on the layer button, or the layer's name", FlagKind::either,
             [this](const std::string& value) {
                 return index_flag("layers", value, options_.layer, layer_name_);
             }),
        flag("--frame", "ARCHIVE?NAME", "a decorative frame", FlagKind::place,
             [&o](const std::string& value) {
                 // Only the presence of the question mark is checked here. The text is stored
                 // whole, and finish cuts the archive part out to see that the file exists.
                 if (value.find('?') == std::string::npos) {
                     return std::string("the frame is ARCHIVE?NAME");
                 }
                 o.frame = value;
                 return std::string();
             }),
        switch_flag("--no-watermark", "export without the watermark", o.no_watermark),
        flag("--api", "LEVEL", "the Android API level the host reports (default 30)",
             FlagKind::whole,
             [&o](const std::string& value) {
                 std::optional<long long> level = flag_whole(value);
                 if (!level || *level < 1 || *level > 99) {
                     return std::string("not an Android API level");
                 }
                 o.api = static_cast<int>(*level);
                 return std::string();
             }),
        flag("-o,--output", "OUT.mp4", "where the video goes (a file, not standard output)",
             FlagKind::path,
             [&o](const std::string& value) {
                 if (value == "-") {
                     return std::string(
                         "an MP4 cannot be streamed to standard output; give a file name");
                 }
                 o.output = value;
                 return std::string();
             }),
        switch_flag("-y,--overwrite", "overwrite OUT.mp4 if it exists", yes_),
        switch_flag("-n,--no-overwrite",
                    "never overwrite OUT.mp4 (without -y or -n an existing one is refused)", no_),
        progress_flag("text (default: a bar on a terminal, a line each 10 % elsewhere) or json",
                      progress_),
        path_flag("--video", "PATH",
                  "the video (H.264, HEVC or VP9 in MP4, MOV or WebM; a phone's turn is\n"
                  "applied); it loops its trim behind the template, muted: the song is heard",
                  o.video, video),
        amount_flag("--video-start", "MS", "where its trim starts, in milliseconds (default 0)",
                    o.video_start, "not a number of milliseconds", video),
        amount_flag("--video-end", "MS",
                    "where its trim ends, in milliseconds (default: the video's end)", o.video_end,
                    "not a number of milliseconds", video),
        flag(
            "--fit", "MODE", "fit (default: whole, over a blurred copy of itself), fill or stretch",
            FlagKind::text,
            [&o](const std::string& value) {
                if (value != "fit" && value != "fill" && value != "stretch") {
                    return std::string("the mode is one of fit, fill, stretch");
                }
                o.fit = value;
                return std::string();
            },
            video),
        amount_flag("--zoom", "V", "the fit box's zoom, as the app's slider sends it", o.zoom,
                    "not a zoom value", video),
        flag(
            "--effect", "N|NAME", "the video effect (catalogue index or name)", FlagKind::either,
            [this](const std::string& value) {
                return index_flag("effects", value, options_.effect, effect_name_);
            },
            video),
        flag(
            "--slideshow", "[ARCHIVE?]NAME",
            "a photo slideshow of that theme instead of a beat template (default\n"
            "archive: the bundled slideshow_themes.zip); the video is as long as the\n"
            "theme, its song (default: the bundled sample song, whole) loops",
            FlagKind::place,
            [&o](const std::string& value) {
                // Splits at the last question mark, so an archive path may contain one itself:
                // "a?b.zip?Summer" gives the archive "a?b.zip" and the theme "Summer". A bare name
                // does not touch the archive; finish fills in the bundled one if it is still
                // empty.
                std::size_t mark = value.rfind('?');
                o.slideshow = mark == std::string::npos ? value : value.substr(mark + 1);
                if (mark != std::string::npos) {
                    o.slideshow_archive = value.substr(0, mark);
                }
                // Catches an empty value as well as one that ends in the question mark, such as
                // "themes.zip?". An empty theme must not pass, since an empty `slideshow` means a
                // beat template elsewhere.
                if (o.slideshow.empty()) {
                    return std::string("name the theme: [ARCHIVE?]NAME");
                }
                return std::string();
            },
            slideshow),
        flag(
            "--orientation", "O",
            "a story theme's variant: square, portrait (default) or landscape", FlagKind::text,
            [&o](const std::string& value) {
                std::optional<std::string> code =
                    code_named(value, {{"square", "0"}, {"portrait", "1"}, {"landscape", "2"}});
                if (!code) {
                    return std::string("the orientation is one of square, portrait, landscape");
                }
                o.orientation = *code;
                return std::string();
            },
            slideshow),
        switch_flag("--black", "a story theme's black variant", o.black, slideshow),
        list_flag("--name", "TEXT", "a slideshow theme's next name text; repeat in text order",
                  FlagKind::text, o.names, slideshow),
        flag(
            "--day", "D", "a movie theme's day (1 to 31)", FlagKind::whole,
            [&o](const std::string& value) {
                std::optional<long long> day = flag_whole(value);
                if (!day || *day < 1 || *day > 31) {
                    return std::string("the day of the month is 1 to 31");
                }
                // Written back from the parsed number, so the option holds plain digits from "1"
                // to "31".
                o.day = std::to_string(*day);
                return std::string();
            },
            slideshow),
        flag(
            "--month", "M", "a movie theme's month (1 to 12 or a name)", FlagKind::either,
            [&o](const std::string& value) {
                static const char* months[] = {"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
                std::optional<long long> number = flag_whole(value);
                if (number && (*number < 1 || *number > 12)) {
                    return std::string("a month number is 1 to 12");
                }
                // A number becomes the English month name, counted from 1: `--month 3` reads
                // months[2], "March". Other text is kept as typed and is not compared with the
                // table. The range check above has to come first, as it keeps the subscript inside
                // the twelve entries.
                o.month = number ? months[*number - 1] : value;
                return std::string();
            },
            slideshow),
        text_flag("--fast-transition", "[ARCHIVE?]NAME",
                  "the photos cycled through a transition scene instead of a beat template\n"
                  "(a bare NAME from the bundled fast_transitions archive); with --photo,\n"
                  "--song (default: the bundled sample song), --start, --end, --ratio 9:16,\n"
                  "4:5 or 1:1, --quality. The video lasts the animation.",
                  FlagKind::place, o.fast_transition, fast),
        folder_flag("--data-dir",
                    "preferences and the persistent folder (default: a scratch\nfolder)",
                    o.data_folder),
        folder_flag("--gallery", "where the host stores finished videos", o.gallery),
        folder_flag("--content", "the scenes (default: the source tree's content/)", o.content),
        folder_flag("--archives", "the archives the scenes name (default: the build's archives/)",
                    o.archives),
        seed_flag("repeat the random choices (the watermark's place) run after run", o.seed),
    };
    // Joined to the list before the loop below, so that --loglevel and --log get their group there
    // too.
    for (Flag& each : log_flags(o.log_level)) {
        flags.push_back(std::move(each));
    }
    for (Flag& each : flags) {
        // The folder, seed and log flags are made by helpers that are given no group here, so they
        // are recognised by name. The whole `names` text is compared: a new flag of this kind has
        // to be added to the list, and one with a short form needs the full "-x,--long" spelling.
        if (each.group.empty() &&
            (each.names == "--data-dir" || each.names == "--gallery" || each.names == "--content" ||
             each.names == "--archives" || each.names == "--seed" || each.names == "--loglevel" ||
             each.names == "--log")) {
            each.group = common;
        }
        command_.add(std::move(each));
    }
    command_.add_edit_file();
}

// Checks the parsed flags together and returns the completed options, or nullopt with the first
// problem in `error`. It changes a copy, so options_ keeps what the flags stored. The cheap checks
// on the flags come first and those that touch the disk for the input files and the output folder
// come last.
std::optional<RenderOptions> RenderFlags::finish(std::string& error) {
    RenderOptions options = options_;
    // Returns std::nullopt so that a refusal is one return statement: it sets the message and
    // converts to the empty result.
    auto refuse = [&error](std::string problem) {
        error = std::move(problem);
        return std::nullopt;
    };
    // The two switches are separate members, so giving both is noticed in either order and neither
    // silently wins.
    if (yes_ && no_) {
        return refuse("-y overwrites and -n never does: pass one of them");
    }
    // With neither switch the policy from the caller's defaults stands.
    if (yes_ || no_) {
        options.overwrite = yes_ ? Overwrite::always : Overwrite::never;
    }
    // Derived from the level, so a `log` value in the caller's defaults has no effect.
    options.log = shows_engine_lines(options.log_level);
    options.progress_json = progress_ == "json";
    // Built only now because --content and --archives may come after a flag that takes a name; a
    // lookup during parsing could search the wrong folders.
    const ListFolders folders{options.content, options.archives};
    // Pairs a waiting name with the option its index goes to. The names are read from this object,
    // but the indexes are written to the local copy.
    const std::pair<const char*, std::pair<std::string*, std::optional<int>*>> named[] = {
        {"filter", {&filter_name_, &options.filter}},
        {"transition", {&transition_name_, &options.transition}},
        {"effect", {&effect_name_, &options.effect}},
        {"layer", {&layer_name_, &options.layer}},
    };
    for (const auto& [flag, place] : named) {
        // Empty when the flag was not given or was given a number; either way the option already
        // holds its final value.
        if (place.first->empty()) {
            continue;
        }
        // The catalogue kinds are plural, so "filter" becomes "filters", the same words the
        // constructor passes to index_flag. A new entry has to form its plural with a plain "s".
        const std::string kind = std::string(flag) + "s";
        std::string problem;
        std::optional<int> index = index_named(kind, *place.first, folders, problem);
        if (!index) {
            return refuse("--" + std::string(flag) + " " + *place.first + ": " + problem);
        }
        *place.second = *index;
    }
    // Needs the final --archives folder, and has to happen before the list of input files is put
    // together, which includes this path.
    if (!options.slideshow.empty() && options.slideshow_archive.empty()) {
        options.slideshow_archive = options.archives / "slideshow_themes.zip";
    }
    if (options.output.empty() && !options.stays_in_gallery) {
        return refuse("say where the video goes with -o OUT.mp4");
    }
    // The braced list makes both calls before the loop starts, so each check has to cope with
    // options the other one refuses. If both find a problem, the one from kind_problem is
    // reported.
    for (const std::string& problem : {kind_problem(options), video_flags_problem(options)}) {
        if (!problem.empty()) {
            return refuse(problem);
        }
    }
    if (options.photos.empty() && options.video.empty()) {
        return refuse("give at least one --photo");
    }
    // Equal times are refused too, as the part would have no length: 10 to 10 fails, 10 to 10.5
    // passes. With only one of the two given there is nothing to compare here.
    if (options.start && options.end && *options.end <= *options.start) {
        return refuse("--end must come after --start");
    }
    // Collects the files this run is going to need, so that a missing one is reported before any
    // rendering. A fast transition puts its own archive in the place of the beat template's.
    std::vector<std::filesystem::path> inputs = options.photos;
    inputs.push_back(options.fast_transition.empty() ? options.archive
                                                     : fast_transition_archive(options));
    if (!options.video.empty()) {
        inputs.push_back(options.video);
    }
    if (!options.song.empty()) {
        inputs.push_back(options.song);
    }
    if (!options.slideshow.empty()) {
        inputs.push_back(options.slideshow_archive);
        // The fallback song only has to exist when no --song replaces it.
        if (options.song.empty()) {
            inputs.push_back(options.slideshow_song);
        }
    }
    if (!options.frame.empty()) {
        // Cuts at the first question mark, so "frames.zip?gold" checks for "frames.zip". Whether
        // the archive holds a frame of that name is not looked at here.
        inputs.push_back(options.frame.substr(0, options.frame.find('?')));
    }
    for (const std::filesystem::path& input : inputs) {
        std::error_code ignored;
        // The error_code overload does not throw on a file system error; a path that cannot be
        // examined counts as missing, as does a folder.
        if (!std::filesystem::is_regular_file(input, ignored)) {
            return refuse("no such file: " + input.string());
        }
    }
    // Made absolute first because a bare "out.mp4" has an empty parent path, which would not pass
    // as a folder. This way its parent is the current directory.
    std::filesystem::path folder = options.output.empty()
                                       ? std::filesystem::path()
                                       : std::filesystem::absolute(options.output).parent_path();
    if (!options.output.empty() && !std::filesystem::is_directory(folder)) {
        return refuse("no folder for the output: " + folder.string());
    }
    return options;
}

// The whole sequence for a caller that wants only the options. What parsing prints goes into
// `shown` and is dropped.
std::optional<RenderOptions> parse_render_flags(const std::vector<std::string>& args,
                                                RenderOptions defaults, std::string& error) {
    RenderFlags flags(std::move(defaults));
    std::ostringstream shown;
    if (flags.command().parse(args, shown, error) != Command::Outcome::run) {
        // Parsing can stop without an error, as --help does. The caller is promised a message with
        // nullopt, so one is supplied here; a real parsing error is kept.
        if (error.empty()) {
            error = "--help and --print-edit stop before rendering";
        }
        return std::nullopt;
    }
    return flags.finish(error);
}

}  // namespace tavo
