/*
 * Plays a song through a private engine at a fixed frame rate and reports in which frames a
 * threshold synchronizer fires. beats_command turns the arguments into options, decodes the song
 * and hands both to trace_beats, which steps the engine and records one BeatFrame per step. The
 * printed table, the summary and plot_beats then read that finished trace and play nothing
 * themselves. The spectrum value is static state of Spectrolizer, outside the engine, while the
 * tracer's flags pass from a step to the recording loop.
 */
#include "cli/beats_command.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

#include "audiosync/sound_syncer.hpp"
#include "audiosync/spectrolizer.hpp"
#include "cli/options.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/render/cairo_handles.hpp"
#include "platform/render/frame.hpp"
#include "platform/sound/sound.hpp"

namespace tavo {
namespace {

constexpr const char* beats_description =
    R"(Plays SONG the way the preview and the export hear it and prints, frame by frame, the song's
position, the shared spectrum value (band 0 x the gain fitted to the passage x the masking
after each hit x SPEED) and whether a synchronizer with threshold T fires; then a summary. Use
it to choose a template's `speed`.
)";

constexpr const char* beats_footer =
    "Exit codes: 0 done, 1 the song cannot be read or the plot not written, 2 bad arguments.";

// A synchronizer that drives one number from rest 0 to 1 on every beat, as every member
// moves its property, and notes the frames it fired in.
class BeatTracer : public Synchronizer<BeatTracer> {
  public:
    static constexpr std::string_view type_name = "Tavo.BeatTracer";
    static void describe(Describer<BeatTracer>& d) { describe_base(d); }

    // The base handles the beat first, then the flag is latched for trace_beats to read once the
    // step is over.
    void OnBeat() override {
        SoundSyncer::OnBeat();
        fired = true;
        // Ends a pulse still under way, so that beats closer together than one move lasts do not
        // leave two moves driving `level` at once.
        stop_task("Pulse");
        start_task("Pulse", move(1.0f, [this] { return &level; }));
    }
    // Eases `level` back to rest only outside a beat move; otherwise the return to 0 would pull
    // against the move towards 1.
    void OnUpdate() override {
        SoundSyncer::OnUpdate();
        if (!m_isBeat) {
            ease(level, 0.0f);
        }
    }

    float level = 0;
    // Set by OnBeat and cleared by trace_beats before each step, so it speaks for a single frame.
    bool fired = false;
};

// `align` is the share of the text's advance that lies left of `x`: 0 starts there, 0.5 centres
// and 1 ends there. A text 40 wide at x = 100 with 0.5 starts at 80. `y` is the baseline.
void draw_text(cairo_t* cairo, double x, double y, const std::string& text, double align = 0) {
    cairo_text_extents_t extents;
    cairo_text_extents(cairo, text.c_str(), &extents);
    cairo_move_to(cairo, x - extents.x_advance * align, y);
    cairo_show_text(cairo, text.c_str());
}

// Formats with a set number of decimals, so 2.5 with 2 gives "2.50"; snprintf cuts anything beyond
// 63 characters.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

// Counts each frame that fired, including those that pulses() merges.
int BeatTrace::beats() const {
    return static_cast<int>(
        std::count_if(frames.begin(), frames.end(), [](const BeatFrame& f) { return f.beat; }));
}

// Measures the gap from the last beat kept, not from the last one seen, so a long dense run still
// yields a pulse now and then. With a gap of 0.1, beats at 0.00, 0.05 and 0.12 keep 0.00 and 0.12.
// Relies on the frames being in order of position.
std::vector<double> BeatTrace::pulses(double gap) const {
    std::vector<double> result;
    for (const BeatFrame& frame : frames) {
        if (frame.beat && (result.empty() || frame.position - result.back() >= gap)) {
            result.push_back(frame.position);
        }
    }
    return result;
}

BeatTrace trace_beats(const BeatTraceOptions& options) {
    Engine::Options engine_options;
    engine_options.frames_per_second = options.frames_per_second;
    Engine engine(engine_options);
    engine.log().set_echo_to_stderr(false);
    auto sound = std::make_shared<AudioSystem>(engine);
    engine.provide(sound);
    AudioClip clip(options.song);
    // The value is shared by the whole process, so it is set to 0 here to keep an earlier trace's
    // last value out of this one.
    Spectrolizer::spectrumValue(0);

    GameObject& song = engine.persistent_scene().create_object("Song");
    AudioSource* player = song.add_component<AudioSource>();
    player->clip = &clip;
    song.add_component<Spectrolizer>()->speed = options.speed;
    BeatTracer* tracer =
        engine.persistent_scene().create_object("Tracer").add_component<BeatTracer>();
    tracer->Beats = options.threshold;
    player->Play();
    // A negative start counts as 0.
    player->set_time(static_cast<float>(std::max(0.0, options.start)));

    // A negative end means the whole song, and a later one is cut to its length: for a 200 s song,
    // -1 and 250 both give 200, while 90 stays 90.
    const double end =
        options.end < 0 ? clip.length() : std::min<double>(options.end, clip.length());
    BeatTrace trace;
    for (;;) {
        // Read before the step, so it is where the frame begins. The samples are divided by the
        // sound system's rate: 96000 at 48000 per second is 2 s.
        const double position =
            player->timeSamples() / static_cast<double>(sound->format().sample_rate);
        // The second test ends the loop when the player stops short of `end`, where the position
        // alone might never get there. It waits until one frame is recorded, so a player not yet
        // reported as playing does not end the trace before its first step.
        if (position >= end || (!trace.frames.empty() && !player->isPlaying())) {
            break;
        }
        tracer->fired = false;
        engine.step();
        // The value and both flags are read after the step, so they are this step's results beside
        // the position it started from.
        trace.frames.push_back(
            {position, Spectrolizer::spectrumValue(), tracer->fired, tracer->m_isBeat});
    }
    return trace;
}

bool plot_beats(const BeatTrace& trace, const BeatTraceOptions& options, const std::string& title,
                const std::string& path) {
    // The layers are painted back to front: shading, grid, curve, threshold, beat marks, title. An
    // empty trace still gets its axes, over 0 to 1 s.
    const int width = 1400, height = 460;
    const double left = 60, right = 20, top = 50, bottom = 40;
    PixelImage image(width, height);
    // Cairo draws straight into the image's own pixels, so `image` has to outlive the surface and
    // the context.
    render::CairoSurface surface = render::wrap_pixels(image.pixels.data(), width, height, width);
    render::CairoContext context(cairo_create(surface.get()));
    cairo_t* cairo = context.get();
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);

    const double first = trace.frames.empty() ? 0 : trace.frames.front().position;
    // At least 0.1 s wide, so that a trace of one frame does not make x_of divide by zero.
    const double last =
        trace.frames.empty() ? 1 : std::max(trace.frames.back().position, first + 0.1);
    // Starting at one and a half times the threshold keeps a positive threshold's line inside the
    // plot with room above it, even for a quiet song: 10 gives a scale of at least 15.
    float loudest = options.threshold * 1.5f;
    for (const BeatFrame& frame : trace.frames) {
        loudest = std::max(loudest, frame.value);
    }
    // Value ticks at 1, 2 or 5 times a power of ten, five or fewer.
    double value_tick = std::pow(10.0, std::floor(std::log10(std::max(loudest, 1e-6f))));
    // Takes the smallest factor that leaves five steps or fewer. For a loudest value of 17 the
    // power is 10; steps of 2 would give 8.5, steps of 5 give 3.4, so the tick is 5.
    for (double factor : {0.2, 0.5, 1.0, 2.0, 5.0}) {
        if (loudest / (value_tick * factor) <= 5) {
            value_tick *= factor;
            break;
        }
    }
    // Rounded up to a whole tick so the top edge falls on a grid line: 17 with ticks of 5 gives
    // 20.
    const double highest = std::ceil(loudest / value_tick) * value_tick;
    const double plot_width = width - left - right, plot_height = height - top - bottom;
    // The first frame lands on the left edge and the last on the right. y_of flips the axis
    // because Cairo's y grows downwards: 0 is the bottom edge, `highest` the top.
    auto x_of = [&](double t) { return left + (t - first) / (last - first) * plot_width; };
    auto y_of = [&](double v) { return top + plot_height * (1 - v / highest); };
    const double frame_width = plot_width / std::max<std::size_t>(trace.frames.size(), 1);

    // Frames in a beat move, shaded.
    cairo_set_source_rgb(cairo, 1.0, 0.9, 0.75);
    // The rectangles gather in one path that is filled once after the loop. Each is at least a
    // pixel wide, so a lone frame of a long song still shows: 3000 frames over 1320 pixels would
    // be 0.44 each.
    for (const BeatFrame& frame : trace.frames) {
        if (frame.moving) {
            cairo_rectangle(cairo, x_of(frame.position), top, std::max(frame_width, 1.0),
                            plot_height);
        }
    }
    cairo_fill(cairo);

    // Axes and time ticks.
    cairo_select_font_face(cairo, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cairo, 12);
    const double span = last - first;
    const double tick = span <= 12 ? 1 : span <= 30 ? 2 : span <= 70 ? 5 : span <= 150 ? 10 : 30;
    cairo_set_line_width(cairo, 1);
    // Starts at the first multiple of the tick inside the span: from 7.3 s with ticks of 5, at 10
    // s.
    for (double t = std::ceil(first / tick) * tick; t <= last; t += tick) {
        cairo_set_source_rgb(cairo, 0.88, 0.88, 0.88);
        cairo_move_to(cairo, x_of(t), top);
        cairo_line_to(cairo, x_of(t), top + plot_height);
        cairo_stroke(cairo);
        cairo_set_source_rgb(cairo, 0.3, 0.3, 0.3);
        draw_text(cairo, x_of(t), height - bottom + 16, fixed(t, 0) + " s", 0.5);
    }
    // Half a tick of slack keeps the top line when the repeated additions round to slightly above
    // `highest`.
    for (double v = 0; v <= highest + value_tick / 2; v += value_tick) {
        cairo_set_source_rgb(cairo, 0.93, 0.93, 0.93);
        cairo_move_to(cairo, left, y_of(v));
        cairo_line_to(cairo, left + plot_width, y_of(v));
        cairo_stroke(cairo);
        cairo_set_source_rgb(cairo, 0.3, 0.3, 0.3);
        draw_text(cairo, left - 6, y_of(v) + 4, fixed(v, value_tick < 1 ? 1 : 0), 1);
    }
    cairo_set_source_rgb(cairo, 0.5, 0.5, 0.5);
    cairo_rectangle(cairo, left, top, plot_width, plot_height);
    cairo_stroke(cairo);

    // The value.
    cairo_set_source_rgb(cairo, 0.12, 0.35, 0.75);
    cairo_set_line_width(cairo, 1.4);
    for (std::size_t i = 0; i < trace.frames.size(); ++i) {
        const double x = x_of(trace.frames[i].position), y = y_of(trace.frames[i].value);
        i == 0 ? cairo_move_to(cairo, x, y) : cairo_line_to(cairo, x, y);
    }
    cairo_stroke(cairo);

    // The threshold.
    cairo_set_source_rgb(cairo, 0.85, 0.15, 0.15);
    const double dash[] = {6, 4};
    cairo_set_dash(cairo, dash, 2, 0);
    cairo_move_to(cairo, left, y_of(options.threshold));
    cairo_line_to(cairo, left + plot_width, y_of(options.threshold));
    cairo_stroke(cairo);
    // A dash pattern stays in the context until changed, so it is switched off again here.
    cairo_set_dash(cairo, nullptr, 0, 0);
    draw_text(cairo, left + plot_width - 4, y_of(options.threshold) + 14,
              "threshold " + fixed(options.threshold, 1), 1);

    // Beats: a mark above the plot for each, where the value crossed.
    cairo_set_source_rgb(cairo, 0.95, 0.5, 0.0);
    for (const BeatFrame& frame : trace.frames) {
        if (frame.beat) {
            const double x = x_of(frame.position);
            // A triangle pointing down at the plot. Filling it clears the path, so the dot drawn
            // next on the curve is not joined to it.
            cairo_move_to(cairo, x - 4, top - 12);
            cairo_line_to(cairo, x + 4, top - 12);
            cairo_line_to(cairo, x, top - 3);
            cairo_close_path(cairo);
            cairo_fill(cairo);
            cairo_arc(cairo, x, y_of(frame.value), 2.5, 0, 2 * 3.14159265358979);
            cairo_fill(cairo);
        }
    }

    // Time from the first position to the last, whereas the command's summary counts frames: 30
    // frames at 30 per second are about 0.97 s here and 1.00 s there, so the two rates can differ
    // slightly.
    const double seconds = std::max(span, 1e-9);
    cairo_set_source_rgb(cairo, 0.1, 0.1, 0.1);
    cairo_set_font_size(cairo, 14);
    draw_text(cairo, left, 22,
              title + "   speed " + fixed(options.speed, 2) + "   " +
                  std::to_string(trace.beats()) + " beats, " + fixed(trace.beats() / seconds, 2) +
                  " per second, " + fixed(trace.pulses().size() / seconds, 2) +
                  " visible pulses per second   (shaded: in a beat move)");
    // Pending drawing must reach the pixels before write_png reads them. The context goes first,
    // as it holds a reference to the surface.
    cairo_surface_flush(surface.get());
    context.reset();
    surface.reset();
    return render::write_png(
        image, path, [](const std::string& line) { std::cerr << "tavo beats: " << line << '\n'; });
}

// Bad arguments are refused before the song is decoded, except for a start past its end, which
// needs the decoded length.
int beats_command(const std::vector<std::string>& args) {
    BeatTraceOptions options;
    std::vector<std::string> songs;
    std::string plot_path;
    LogLevel level = LogLevel::quiet;
    Command command("beats", "SONG [OPTIONS]", beats_description, beats_footer);
    command.add_positional("SONG", songs, 1);
    // A number from `low` to `high` into `into`, or `why` not.
    auto number = [](double low, double high, const char* why, auto& into) {
        // The limits are copied but `into` is held by reference, so the option must live until
        // parsing is over. An empty string means the value was accepted; a refused one leaves the
        // option as it was.
        return [low, high, why, &into](const std::string& value) {
            std::optional<double> number = flag_number(value);
            if (!number || *number < low || *number > high) {
                return std::string(why);
            }
            into = static_cast<std::remove_reference_t<decltype(into)>>(*number);
            return std::string();
        };
    };
    command.add({"--start", "S", "where the part of the song starts, in seconds (default 0)",
                 FlagKind::number, number(0, 24 * 3600, "not a number of seconds", options.start)});
    // The lowest value accepted is 0, so the default of -1 can only mean that no end was given.
    command.add({"--end", "S", "where it ends, in seconds (default: the song's end)",
                 FlagKind::number, number(0, 24 * 3600, "not a number of seconds", options.end)});
    command.add({"--speed", "V", "the analyser's gain (default: the bundled templates' 16)",
                 FlagKind::number, number(0, 1e6, "not a gain of 0 or more", options.speed)});
    command.add({"--threshold", "T",
                 "the synchronizer's threshold (default 10, the beat slider's default)",
                 FlagKind::number, number(-1e6, 1e6, "not a number", options.threshold)});
    command.add(
        fps_flag("frames per second (default 30, the export's rate)", options.frames_per_second));
    command.add({"--plot", "OUT.png",
                 "also draw the value over time with the threshold and the beats", FlagKind::path,
                 [&plot_path](const std::string& value) {
                     plot_path = value;
                     return std::string();
                 }});
    for (Flag& flag : log_flags(level)) {
        command.add(std::move(flag));
    }
    if (std::optional<int> code = parse_or_exit(command, args)) {
        return *code;
    }
    route_library_log(level);
    const std::string song_path = songs.empty() ? std::string() : songs.front();
    if (song_path.empty()) {
        return usage_error(std::cerr, "beats", "beats needs a SONG");
    }
    // An end equal to the start is refused too, since the trace would stop before its first frame.
    if (options.end >= 0 && options.end <= options.start) {
        return usage_error(std::cerr, "beats", "--end must come after --start");
    }
    try {
        options.song =
            std::make_shared<const audio::AudioClip>(audio::AudioClip::decode_file(song_path));
    } catch (const std::exception& failure) {
        std::cerr << "tavo beats: " << failure.what() << '\n';
        return 1;
    }
    if (options.start >= options.song->length_seconds()) {
        return usage_error(
            std::cerr, "beats",
            "--start is past the song's end (" + fixed(options.song->length_seconds(), 2) + " s)");
    }

    const BeatTrace trace = trace_beats(options);
    // The heading and the summary lines begin with #, which sets them apart from the tab-separated
    // rows.
    std::printf("# frame\tposition_s\tvalue\tbeat\n");
    for (std::size_t i = 0; i < trace.frames.size(); ++i) {
        const BeatFrame& frame = trace.frames[i];
        std::printf("%zu\t%.3f\t%.3f\t%s\n", i, frame.position, frame.value,
                    frame.beat ? "beat" : "-");
    }
    const audio::SongLevels& levels = options.song->levels();
    // Length by frame count: 900 frames at 30 per second are 30 s. It is 0 for an empty trace,
    // which the rates below test before dividing.
    const double seconds =
        trace.frames.empty() ? 0 : trace.frames.size() / options.frames_per_second;
    const auto moving = std::count_if(trace.frames.begin(), trace.frames.end(),
                                      [](const BeatFrame& f) { return f.moving; });
    std::printf("# %s: loudness %.1f LUFS, bass %.4g, fitted gain %.4g", song_path.c_str(),
                levels.loudness, levels.bass, levels.gain);
    // With no gains, minmax_element would return end iterators that must not be read.
    if (!levels.gains.empty()) {
        const auto [least, most] = std::minmax_element(levels.gains.begin(), levels.gains.end());
        std::printf(", by passage %.4g to %.4g", *least, *most);
    }
    std::printf("\n");
    std::printf(
        "# %d beats in %.2f s: %.2f per second; %zu visible pulses (%.2f per second); "
        "%.1f %% of frames in a move\n",
        trace.beats(), seconds, seconds > 0 ? trace.beats() / seconds : 0.0, trace.pulses().size(),
        seconds > 0 ? trace.pulses().size() / seconds : 0.0,
        trace.frames.empty() ? 0.0 : 100.0 * moving / trace.frames.size());
    // The plot comes last, so the table and the summary are already printed when it fails and the
    // command returns 1.
    if (!plot_path.empty() && !plot_beats(trace, options, song_path, plot_path)) {
        return 1;
    }
    return 0;
}

}  // namespace tavo
