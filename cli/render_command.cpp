/*
 * Carries a render from its options to a finished video by driving the engine frame by frame.
 * run() makes the checks that need no engine, builds the system and takes one of three roads: beat
 * template, fast transition or slideshow. Each road brings up the preview, sends its choices as
 * text messages, waits in run_until() for the app's singletons to show them, and ends in
 * export_video(). Steps report trouble as text, empty when none, and fail() turns it into an exit
 * code. An interrupt or a closed window is acted on between frames.
 */
#include "cli/render_command.hpp"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "audiosync/beat_applier.hpp"
#include "cli/export_watch.hpp"
#include "cli/progress_report.hpp"
#include "cli/render_checks.hpp"
#include "cli/render_video.hpp"
#include "cli/stale_temporaries.hpp"
#include "cli/state_paths.hpp"
#include "cli/system_runtime.hpp"
#include "export/replay_cam.hpp"
#include "fasttransition/apply_fast_transition.hpp"
#include "fasttransition/transition_loader.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/files/stale_files.hpp"
#include "platform/visuals/ui_components.hpp"
#include "preview/setting_controller.hpp"
#include "slideshow/bw_theme_image_loop.hpp"
#include "slideshow/load_slideshow.hpp"
#include "slideshow/music_select_from_sdcard.hpp"
#include "slideshow/video_maker_data.hpp"
#include "template/payloads.hpp"
#include "template/template_loader.hpp"

namespace tavo {

namespace {

// Shared by the signal handler, which sets it, and the frame loop and fail(), which read it. It
// belongs to the process, not to one run, so run_render() clears it before each render.
std::atomic<bool> interrupted{false};

// Where a render without --data-dir keeps its data folder.
constexpr std::string_view scratch_parent = "/tmp";
constexpr std::string_view scratch_prefix = "tavo-render-";

// The 6 stands for the characters mkdtemp() puts in place of XXXXXX. The exact length keeps other
// folders that merely begin with the prefix out of the sweep.
bool is_scratch_folder(const std::string& name) {
    return name.size() == scratch_prefix.size() + 6 && name.starts_with(scratch_prefix);
}

// Does no more than set the flag: a signal can arrive in the middle of an allocation or a write,
// where little else may be called. The clean-up happens later, in fail().
extern "C" void on_interrupt(int) {
    interrupted = true;
}

// Fixed at three places, so 2.5 becomes 2.500; the messages to the app carry times in this form.
std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// As the user would write it: 40, 2.5.
std::string shortest(double value) {
    // to_chars() gives the fewest digits that read back as the same number. It writes no closing
    // zero, hence the string built from the two ends.
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : decimal(value);
}

}  // namespace

// Describes the whole beat-template render as one flat record whose times and switches are text.
// Relative paths are made absolute, so they do not depend on the working folder of whoever reads
// them. Expects options whose template is already chosen and whose trim is already fitted to the
// song.
Json render_user_data(const RenderOptions& options, double song_seconds) {
    std::vector<std::string> photos;
    for (const std::filesystem::path& photo : options.photos) {
        photos.push_back(std::filesystem::absolute(photo).string());
    }
    double start = options.start.value_or(0);
    // An open end means the end of the song: --start 5 on a 30 s song gives 5.000 and 30.000.
    double end = options.end.value_or(song_seconds);
    // The template's own song is trimmed only when asked.
    const bool trimmed = !options.song.empty() || options.start || options.end;
    // Empty texts stand for what was not given. With no --song, --start or --end, both audio times
    // stay empty; a --song alone sends 0.000 and its full length.
    return Json{
        {"imagesPath", photos},
        {"ParticleBundlePath", std::filesystem::absolute(options.archive).string()},
        {"PrefabName", options.prefab},
        {"SongPath", options.song.empty() ? "" : std::filesystem::absolute(options.song).string()},
        {"AudioStartTime", trimmed ? decimal(start) : ""},
        {"AudioEndTime", trimmed ? decimal(end) : ""},
        {"CurrentSize", options.size_code},
        {"VideoPath",
         options.video.empty() ? "" : std::filesystem::absolute(options.video).string()},
        {"videoStartPosition",
         options.video.empty() ? "" : decimal(options.video_start.value_or(0))},
        {"videoEndPosition", options.video.empty() ? "" : decimal(options.video_end.value_or(0))},
        {"IsVideo", options.video.empty() ? "0" : "1"}};
}

// The flag is either NAME, looked up in the standard archive, or ARCHIVE?NAME. "mine.zip?Spin"
// gives mine.zip here and Spin from fast_transition_name(); plain "Spin" gives
// fast_transitions.zip in the archives folder. Both functions must split at the same '?'.
std::filesystem::path fast_transition_archive(const RenderOptions& options) {
    const std::size_t split = options.fast_transition.find('?');
    if (split == std::string::npos) {
        return options.archives / "fast_transitions.zip";
    }
    return options.fast_transition.substr(0, split);
}

std::string fast_transition_name(const RenderOptions& options) {
    const std::size_t split = options.fast_transition.find('?');
    return split == std::string::npos ? options.fast_transition
                                      : options.fast_transition.substr(split + 1);
}

// Unlike the beat template's record, the trim travels inside the sound text. With --start 5 on a
// 30 s song it reads PATH?5.000?30.000; without a trim it is the path alone. Without --song the
// sample song plays.
Json fast_transition_description(const RenderOptions& options, double song_seconds) {
    std::vector<std::string> photos;
    for (const std::filesystem::path& photo : options.photos) {
        photos.push_back(std::filesystem::absolute(photo).string());
    }
    const std::filesystem::path& song = options.song.empty() ? options.sample_song : options.song;
    std::string sound = std::filesystem::absolute(song).string();
    if (options.start || options.end) {
        sound += "?" + decimal(options.start.value_or(0)) + "?" +
                 decimal(options.end.value_or(song_seconds));
    }
    return Json{
        {"Images", photos},
        {"TransitionPath", std::filesystem::absolute(fast_transition_archive(options)).string()},
        {"TransitionPrefabName", fast_transition_name(options)},
        {"Size", options.size_code},
        {"SoundData", sound}};
}

namespace {

// A --start past the song's end is refused; an --end past it is the end.
std::string trim_song(RenderOptions& options, const std::string& song_name, double song_seconds) {
    // The comparison includes equality, because a start exactly at the end leaves nothing to play.
    // On a 20 s song --start 20 is refused, while --end 25 is quietly changed to 20 in `options`.
    if (options.start && *options.start >= song_seconds) {
        return "--start " + shortest(*options.start) + " is past the end of the song " + song_name +
               " (" + decimal(song_seconds) + " s)";
    }
    if (options.end && *options.end > song_seconds) {
        options.end = song_seconds;
    }
    return {};
}

// The road, frame by frame on the fixed-step clock.
class RenderRun {
  public:
    // Keeps a reference to the options and the stream, so both must outlive the run; the drive is
    // copied, which is what lets the default argument work.
    RenderRun(const RenderOptions& options, std::ostream& err, const RenderDrive& drive = {})
        : options_(options), err_(err), drive_(drive) {}

    int run();

  private:
    bool run_until(double seconds, const std::function<bool()>& done);
    // Its condition never holds, so it ends at the deadline, on an interrupt or when the window
    // closes.
    void run_for(double seconds) {
        run_until(seconds, [] { return false; });
    }
    bool template_shown() const;
    RuntimeOptions runtime_options_of(const RenderOptions& options) const;
    // The steps of the beat-template road before the export; each returns the problem that
    // ends the run ("" when none). The template: the one named, else the archive's first beat
    // template.
    std::string choose_template(RenderOptions& options);
    // The song's length (and the trim fitted to it) and the user's video.
    std::string measure_media(RenderOptions& options, double& song_seconds);
    // From the launch scene to the template shown with the user's photos.
    std::string load_template(const RenderOptions& options, double song_seconds,
                              const std::vector<std::string>& problems);
    // The video choices, the filter or transition and the photos shown.
    std::string apply_look(const RenderOptions& options);
    // Texts, sliders, layers and the watermark, as the user set them.
    void apply_settings(const RenderOptions& options);
    // From the launch scene to the preview, told the host's API level; false when it did not
    // come.
    bool start_preview(int api);
    // The road of a fast transition, from the point where the system runs.
    int run_fast_transition(RenderOptions options, const std::vector<std::string>& problems);
    bool fast_transition_shown() const;
    // Exports what the preview shows and places the video at OUT; `done` tells how far the
    // export has come (0 to 1) while it records.
    int export_video(const RenderOptions& options, double length,
                     const std::function<std::optional<double>()>& done,
                     const std::vector<std::string>& problems);
    // Makes a frame after each message, so two sends in a row fall on different frames. The frame
    // is made even when an interrupt is pending; the next run_until() notices that.
    void send(const std::string& object, const std::string& method, const std::string& text) {
        engine_->post_message({object, method, text});
        step();
    }
    // One frame; a window shows it (and may have been closed).
    void step() {
        // The callback's false is remembered and never taken back. The frame loop then stops, and
        // fail() ends the run without a message.
        engine_->step();
        if (drive_.after_step && !drive_.after_step(*runtime_)) {
            closed_ = true;
        }
    }
    std::string first_beat_template();
    // An interrupted run leaves nothing: the video the host stored for it and its recording,
    // finished but not yet handed over. What is still being written goes with the system.
    void remove_what_was_made();
    void apply_texts();
    void progress(double fraction);
    // The slideshow road: photos, theme, variant and texts as the host sends them, then the export.
    int run_slideshow(RenderOptions options, const std::vector<std::string>& problems);
    bool slideshow_shown() const;
    // The theme's kind from its archive ("" when it is not there, with `problem` set).
    std::string slideshow_kind(const RenderOptions& options, std::string& problem);
    std::string edited_movie_texts(const std::string& shown, std::string& problem) const;
    // The single way out for a failed run. A closed window counts as success, and an interrupt
    // replaces whatever message the broken-off step produced, since "did not load" would mislead.
    // Use it as `return fail(...)`.
    int fail(std::string message) {
        if (closed_) {
            return 0;  // the user closed the window: nothing to report
        }
        if (interrupted) {
            remove_what_was_made();
            message = "interrupted; nothing was written";
        }
        report_.error(message);
        return 1;
    }

    // The options as the user gave them. The steps work on a copy made in run(), where the chosen
    // template and the fitted trim are filled in, so those must be read from the copy.
    const RenderOptions& options_;
    std::ostream& err_;
    const RenderDrive drive_;
    bool closed_ = false;  // the window was closed
    // These three point into the system that run() owns. They are null until it is built and must
    // not be used after run() returns.
    SystemRuntime* runtime_ = nullptr;
    Engine* engine_ = nullptr;
    DesktopHost* host_ = nullptr;
    std::optional<std::filesystem::path> made_;  // the video the host's answer named
    std::optional<std::string> refused_;         // why the host could not store it
    std::string recording_;                      // the recording's name in the data folder
    // Built from err_, options_ and drive_, so it has to stay declared below them: members are
    // initialised in the order of declaration.
    ProgressReport report_{err_, options_.progress_json, drive_.command};
    std::uint64_t export_frame_ = 0;  // the engine's frame when the export scene came
};

// Steps the engine until `done` holds; false means that time ran out or the run was broken off.
// The limit is in engine time, not wall time: called at 12 with 30 seconds, it gives up at 42.
// `done` is asked first, so a condition that already holds costs no frame and wins over an
// interrupt.
bool RenderRun::run_until(double seconds, const std::function<bool()>& done) {
    double deadline = engine_->time().unscaled_time + seconds;
    while (!done()) {
        if (interrupted || closed_ || engine_->time().unscaled_time >= deadline) {
            return false;
        }
        step();
    }
    return true;
}

bool RenderRun::start_preview(int api) {
    // The scene may be missing between two loads, so it is tested before its name is read. The
    // message below goes out only once the preview is up.
    if (!engine_->load_scene("Launch") || !run_until(30, [&] {
            return engine_->active_scene() && engine_->active_scene()->name() == "_PreviewScreen";
        })) {
        return false;
    }
    send("SettingController", "checkAndroidVersion", std::to_string(api));
    return true;
}

// Shown means that loading has ended, a particle is in place and the loading panel is hidden.
// Singletons that do not exist yet count as not shown, but a missing panel counts as hidden.
bool RenderRun::template_shown() const {
    TemplateLoader* loader = TemplateLoader::instance.get();
    SettingController* controller = SettingController::instance.get();
    if (!loader || !controller || loader->IsDataLoading || !controller->_CurrentParticle) {
        return false;
    }
    GameObject* panel = controller->_MyLoadingPanel.get();
    return !panel || !panel->active_self();
}

// Tries the templates in the archive's own order and stops at the first that carries the beat
// component, so the others are not loaded. Returns an empty string when none does.
std::string RenderRun::first_beat_template() {
    AssetArchive& archive = ArchiveLibrary::of(*engine_).open(options_.archive);
    std::string found;
    for (const std::string& name : archive.template_names()) {
        std::vector<std::string> types = archive.load_template(name).component_types();
        if (std::find(types.begin(), types.end(), "Cadrel.ParticleData") != types.end()) {
            found = name;
            break;
        }
    }
    archive.close(ArchiveClose::destroy_objects);
    return found;
}

// Errors are ignored because a file may be gone already, and the interrupt is what gets reported.
void RenderRun::remove_what_was_made() {
    std::error_code ignored;
    if (made_) {
        std::filesystem::remove(*made_, ignored);
        made_.reset();
    }
    // An empty name would make the path that of the data folder itself.
    if (!recording_.empty()) {
        std::filesystem::remove(options_.data_folder / recording_, ignored);
    }
}

void RenderRun::apply_texts() {
    ExportController* state = ExportController::instance.get();
    if (!state || (options_.texts.empty() && options_.titles.empty())) {
        return;
    }
    // Starts from the texts the template has now, because the message carries both whole lists:
    // what the user did not give has to go back unchanged.
    EditableTextData texts;
    texts._myTextData_particle = state->_myTextData_particle;
    texts._myTextData_Title = state->_myTextData_Title;
    // Replaces from the front and lengthens the list if need be: slots A, B, C with X, Y given
    // become X, Y, C, while a lone slot A becomes X, Y.
    auto fill = [](std::vector<std::string>& slots, const std::vector<std::string>& given) {
        for (std::size_t i = 0; i < given.size(); ++i) {
            if (i < slots.size()) {
                slots[i] = given[i];
            } else {
                slots.push_back(given[i]);
            }
        }
    };
    fill(texts._myTextData_particle.data, options_.texts);
    fill(texts._myTextData_Title.data, options_.titles);
    send("SelectText", "EditText", write_record(texts));
}

// Counts frames from the first one seen in the export scene, so the time spent loading is left out
// of the number.
void RenderRun::progress(double fraction) {
    report_.step(fraction, engine_->time().frame_count - export_frame_);
}

RuntimeOptions RenderRun::runtime_options_of(const RenderOptions& options) const {
    RuntimeOptions runtime_options;
    runtime_options.frames_per_second = 30;
    // A driver that takes over the preview shows it live, so the clock follows real time at the
    // driver's rate and each frame is rendered. Otherwise the rate is 30.
    if (drive_.hand_over) {
        runtime_options.clock = Clock::real_time;
        runtime_options.frames_per_second = drive_.frames_per_second;
        runtime_options.render_every_frame = true;
    }
    runtime_options.random_seed = options.seed;
    runtime_options.data_folder = options.data_folder;
    runtime_options.gallery = options.gallery;
    runtime_options.content = options.content;
    // Set only when given, which leaves the runtime's own default in place.
    if (!options.archives.empty()) {
        runtime_options.archives = options.archives;
    }
    return runtime_options;
}

// Has to be the first step: it writes the found name into options.prefab, and the song lookup and
// the template's record both read it from there.
std::string RenderRun::choose_template(RenderOptions& options) {
    if (options.prefab.empty()) {
        try {
            options.prefab = first_beat_template();
        } catch (const std::exception& failure) {
            return "cannot open the template archive: " + std::string(failure.what());
        }
        if (options.prefab.empty()) {
            return "the archive " + options.archive.string() + " holds no beat template";
        }
    }
    if (std::string problem = template_problem(*engine_, options); !problem.empty()) {
        return problem;
    }
    return options.frame.empty() ? std::string() : frame_problem(*engine_, options.frame);
}

// Writes the song's length to `song_seconds` and the fitted trim to `options`. When neither --song
// nor the template supplies a song, both stay as they were, so the caller's starting value remains
// the length.
std::string RenderRun::measure_media(RenderOptions& options, double& song_seconds) {
    // Probed with the engine running, so what FFmpeg says about the file goes to its log.
    // Without --song the trim applies to the template's own song.
    std::string song_name = options.song.string();
    std::optional<double> song_length;
    if (!options.song.empty()) {
        double seconds = 0;
        if (std::string problem = song_problem(options.song, seconds); !problem.empty()) {
            return problem;
        }
        song_length = seconds;
    } else {
        song_length = template_song_seconds(*engine_, options);
        // Only for the message: it then reads "the song of the template NAME".
        song_name = "of the template " + options.prefab;
    }
    if (song_length) {
        song_seconds = *song_length;
        if (std::string problem = trim_song(options, song_name, song_seconds); !problem.empty()) {
            return problem;
        }
    }

    // The user's video: opened and measured as the player opens it, the trim fitted to it.
    if (!options.video.empty()) {
        std::int64_t video_ms = 0;
        std::string problem = video_problem(options.video, video_ms);
        // The trim can be judged only against a known length, so it waits until the video has been
        // measured.
        if (problem.empty()) {
            problem = video_trim_problem(options, video_ms);
        }
        return problem;
    }
    return {};
}

std::string RenderRun::load_template(const RenderOptions& options, double song_seconds,
                                     const std::vector<std::string>& problems) {
    if (!start_preview(options.api)) {
        return "the preview did not start";
    }
    // The frame is sent ahead of the template's data, while the preview is still empty.
    if (!options.frame.empty()) {
        // Only the archive part is made absolute; the rest, from the '?' on, is added back
        // untouched. In /work, "f.zip?Gold" becomes "/work/f.zip?Gold".
        std::string path = options.frame.substr(0, options.frame.find('?'));
        send("FrameManager", "loadMyFrame",
             std::filesystem::absolute(path).string() + options.frame.substr(path.size()));
    }
    send("TemplateLoader", "LoadWholeData", render_user_data(options, song_seconds).dump());
    if (!run_until(120, [&] { return template_shown(); })) {
        // The last line logged is the best available clue to a load that never ended.
        std::string last = problems.empty() ? std::string("no reason logged") : problems.back();
        return "the template did not load: " + last;
    }
    // A template can count as shown although a photo failed, so the log is searched as well. The
    // catalogue is checked here because it exists only once the preview runs, and before
    // apply_look() sends an index from it.
    for (const std::string& problem :
         {logged_photo_problem(problems), catalogue_problem(options)}) {
        if (!problem.empty()) {
            return problem;
        }
    }
    return {};
}

std::string RenderRun::apply_look(const RenderOptions& options) {
    // Over a video: the scale mode, the zoom and the video effect, as a host sends them.
    if (!options.video.empty()) {
        auto sender = [this](const std::string& object, const std::string& method,
                             const std::string& text) { send(object, method, text); };
        // The problem is looked at before the wait: choices that could not be sent would otherwise
        // end in a timeout with a less useful message.
        if (std::string problem = send_video_choices(options, options.data_folder, sender);
            !problem.empty()) {
            return problem;
        }
        run_for(0.2);  // the effect starts loading on the next frames
        if (!run_until(60, [&] { return video_effect_shown(options); })) {
            return "the video effect did not load";
        }
    }
    // template_shown() still holds from the first load. Without the short run the wait below would
    // pass at once, and the export could start with the old look. The same goes for the
    // transition.
    if (options.filter && options.photos.size() == 1) {
        send("LivePreviewCreator", "LoadFilterWithID", std::to_string(*options.filter));
        run_for(0.2);  // the change starts on the next frames
        if (!run_until(60, [&] { return template_shown(); })) {
            return "the filter did not load";
        }
    }
    if (options.transition && options.photos.size() > 1) {
        send("LivePreviewCreator", "LoadTransitionWithID", std::to_string(*options.transition));
        run_for(0.2);  // the change starts on the next frames
        if (!run_until(60, [&] { return template_shown(); })) {
            return "the transition did not load";
        }
    }
    // Comes last because the number of photo slots belongs to the transition now in place.
    return shown_photos_problem(options);
}

void RenderRun::apply_settings(const RenderOptions& options) {
    apply_texts();
    SettingController* controller = SettingController::instance.get();
    if (options.beat && controller && controller->Beats) {
        // Setting the slider alone is not relied on: the applier is called right after, so that it
        // reads the new value. The simulation slider follows the same pattern.
        controller->Beats->value = *options.beat;
        if (BeatApplier* applier = BeatApplier::instance.get()) {
            applier->BeatsController();
        }
    }
    if (options.simulation && controller && controller->Simmulation) {
        controller->Simmulation->value = *options.simulation;
        if (BeatApplier* applier = BeatApplier::instance.get()) {
            applier->SimulationControl();
        }
    }
    // There is no message for choosing a layer directly, so the button is pressed that many times:
    // --layer 2 sends two clicks, and no --layer sends none.
    for (int i = 0; i < options.layer.value_or(0); ++i) {
        send("SettingController", "OnLayerButtonClicked", "");
    }
    if (options.no_watermark) {
        send("SettingController", "RemoveWaterMark", "");
    }
}

// The order runs from cheap to costly: checks on the options and files, then the system, then the
// road the options choose. The first problem ends the run.
int RenderRun::run() {
    RenderOptions options = options_;
    // A fast transition reads each photo once, in the preview, and names any it cannot read
    // before the export starts.
    const bool photos_read_later = !options.fast_transition.empty();
    // All three texts are worked out before the loop starts, and the first that is not empty is
    // reported. The output is not checked for a driver, since export_video() then hands over
    // before writing a file.
    for (const std::string& problem :
         {choice_problem(options),
          drive_.hand_over ? std::string()
                           : OutputFile(options.output, options.overwrite).problem(),
          photos_read_later ? std::string() : photo_problem(options.photos)}) {
        if (!problem.empty()) {
            return fail(problem);
        }
    }

    // Outlives the system: what it logs while it is taken down still lands here.
    std::vector<std::string> problems;
    std::unique_ptr<SystemRuntime> runtime;
    try {
        runtime = std::make_unique<SystemRuntime>(runtime_options_of(options));
    } catch (const std::exception& failure) {
        return fail(failure.what());
    }
    runtime_ = runtime.get();
    engine_ = &runtime->engine();
    host_ = &runtime->host();
    engine_->log().set_echo_to_stderr(options.log);
    // The sink adds to the same list that the later steps hold by reference, so they see the lines
    // logged while they wait.
    engine_->log().add_sink([&problems](const std::string& line) { problems.push_back(line); });
    runtime->sweep_stale_temporaries();
    // Clears what earlier renders left beside the output. A driven run may have no output path,
    // and then there is no folder to sweep.
    if (!options.output.empty()) {
        sweep_stale_temporaries(std::filesystem::absolute(options.output).parent_path(),
                                OutputFile::is_temporary_name, &engine_->log());
    }

    // The other two roads take their own copy of the options and do their own checks and export,
    // so nothing below runs for them.
    if (!options.fast_transition.empty()) {
        return run_fast_transition(options, problems);
    }
    if (!options.slideshow.empty()) {
        return run_slideshow(options, problems);
    }
    // The template, then the song and video it plays with, then the preview loading it and the
    // look the options choose; the first problem ends the run.
    double song_seconds = 30;
    // Each step relies on the one before: the song lookup needs the template's name, loading needs
    // the fitted trim, and the look needs a loaded template.
    std::string problem = choose_template(options);
    if (problem.empty()) {
        problem = measure_media(options, song_seconds);
    }
    if (problem.empty()) {
        problem = load_template(options, song_seconds, problems);
    }
    if (problem.empty()) {
        problem = apply_look(options);
    }
    if (!problem.empty()) {
        return fail(problem);
    }
    apply_settings(options);

    ExportController* state = ExportController::instance.get();
    // The app's own trim is preferred, as it is what will be exported; the measured length is used
    // only when there is no controller.
    const double length = state ? state->endTime - state->startTime : song_seconds;
    StatePaths paths(*engine_);
    return export_video(
        options, length,
        [&]() -> std::optional<double> {
            // The sound's position runs from the trim's start to its end. With a trim of 5 to 25
            // and the sound at 10, (10 - 5) / 20 gives 0.25. `paths` lives in this function, so
            // this must not be called once export_video() has returned.
            Json now = paths.read("ApplyExportSetting.CurrentSoundTime");
            if (now.is_number() && state && length > 0) {
                return (now.get<double>() - state->startTime) / length;
            }
            return std::nullopt;
        },
        problems);
}

// ---- the slideshow road ----------------------------------------------------------------------

bool RenderRun::slideshow_shown() const {
    LoadSlideshow* loader = LoadSlideshow::instance.get();
    ShowToast* toast = ShowToast::instance.get();
    MusicSelectFromSDCard* music = MusicSelectFromSDCard::instance.get();
    SettingController* controller = SettingController::instance.get();
    // Stricter than template_shown(): the photos must be loaded, the preview shown and the music
    // playing too.
    if (!loader || !toast || !music || !controller || loader->ISLoadingTemplate ||
        !loader->AllImageLoadingDone || !toast->showPreview || !music->isSoundPlaying) {
        return false;
    }
    GameObject* panel = controller->_MyLoadingPanel.get();
    return !panel || !panel->active_self();
}

std::string RenderRun::slideshow_kind(const RenderOptions& options, std::string& problem) {
    std::string kind;
    try {
        AssetArchive& archive = ArchiveLibrary::of(*engine_).open(options.slideshow_archive);
        std::vector<std::string> names = archive.template_names();
        if (std::find(names.begin(), names.end(), options.slideshow) == names.end()) {
            // The message lists the themes the archive does hold, so the user can pick one without
            // opening it.
            std::string listed;
            for (const std::string& name : names) {
                listed += (listed.empty() ? "" : ", ") + name;
            }
            problem = "the archive " + options.slideshow_archive.string() + " holds no theme " +
                      options.slideshow + " (it holds " + listed + ")";
        } else {
            std::vector<std::string> types =
                archive.load_template(options.slideshow).component_types();
            // The component tells the two sorts of theme apart: the first is a story theme, the
            // second a movie theme. Neither found means that the template is something else.
            for (const char* each : {"Quillon.BWThemeImageLoop", "Quillon.VideoImageLoop"}) {
                if (std::find(types.begin(), types.end(), each) != types.end()) {
                    kind = each;
                }
            }
            if (kind.empty()) {
                problem = options.slideshow + " is not a slideshow theme";
            }
        }
        archive.close(ArchiveClose::destroy_objects);
    } catch (const std::exception& failure) {
        problem = "cannot open the theme archive: " + std::string(failure.what());
    }
    // An empty kind and a set problem go together, also when closing the archive failed after the
    // kind was found.
    return problem.empty() ? kind : std::string();
}

// Edits the texts the theme reported and returns them as one record; an empty return means that
// `problem` says why not. Texts the user did not give stay as they were.
std::string RenderRun::edited_movie_texts(const std::string& shown, std::string& problem) const {
    std::string error;
    std::optional<moviedetails> texts = parse_record<moviedetails>(shown, &error);
    if (!texts) {
        problem = "the theme's texts could not be read: " + error;
        return {};
    }
    // More names than slots are refused here, not appended as in apply_texts(). Fewer are fine:
    // two names on a theme with three change the first two.
    if (options_.names.size() > texts->data.size()) {
        problem = "the theme " + options_.slideshow + " shows " +
                  std::to_string(texts->data.size()) + " name text(s); " +
                  std::to_string(options_.names.size()) + " --name given";
        return {};
    }
    for (std::size_t i = 0; i < options_.names.size(); ++i) {
        texts->data[i] = options_.names[i];
    }
    if (!options_.day.empty()) {
        texts->Bdate = options_.day;
    }
    if (!options_.month.empty()) {
        texts->Bmonth = options_.month;
    }
    return write_record(*texts);
}

// The media and the theme are checked before the scene is loaded, so a wrong name or song fails
// early. After that the order is fixed: photos, theme, black variant, texts, watermark, export.
int RenderRun::run_slideshow(RenderOptions options, const std::vector<std::string>& problems) {
    std::filesystem::path song = options.song.empty() ? options.slideshow_song : options.song;
    double song_seconds = 0;
    if (std::string problem = song_problem(song, song_seconds); !problem.empty()) {
        return fail(problem);
    }
    if (options.start && *options.start >= song_seconds) {
        return fail("--start " + shortest(*options.start) + " is past the end of the song " +
                    song.string() + " (" + decimal(song_seconds) + " s)");
    }
    std::string problem;
    std::string kind = slideshow_kind(options, problem);
    if (kind.empty()) {
        return fail(problem);
    }
    bool story = kind == "Quillon.BWThemeImageLoop";
    if (options.black && !story) {
        return fail("--black: " + options.slideshow + " is a movie theme, without black variants");
    }
    if (!engine_->load_scene("Launch") || !run_until(30, [&] {
            return engine_->active_scene() && engine_->active_scene()->name() == "_PreviewScreen";
        })) {
        return fail("the preview did not start");
    }
    send("SettingController", "checkAndroidVersion", std::to_string(options.api));
    std::string photos;
    for (const std::filesystem::path& photo : options.photos) {
        // All photos travel in one text with '?' between them: /a/1.jpg?/a/2.jpg.
        photos += (photos.empty() ? "" : "?") + std::filesystem::absolute(photo).string();
    }
    send("LoadSlideshow", "ChangeImages", photos);
    // Without a trim the theme plays the whole song (four fields).
    std::string theme = std::filesystem::absolute(options.slideshow_archive).string() + "?" +
                        options.slideshow + "?" + std::filesystem::absolute(song).string() + "?" +
                        options.orientation;
    // A trim adds two fields to the four. With --start 5 on a 20 s song the text ends in ?5?20,
    // and an end past the song is cut back to its length.
    if (options.start || options.end) {
        double end = std::min(options.end.value_or(song_seconds), song_seconds);
        theme += "?" + shortest(options.start.value_or(0)) + "?" + shortest(end);
    }
    send("LoadSlideshow", "LoadThemeFromStorage", theme);
    if (!run_until(120, [&] { return slideshow_shown(); })) {
        std::string last = problems.empty() ? std::string("no reason logged") : problems.back();
        return fail("the theme did not load: " + last);
    }
    if (std::string photo = logged_photo_problem(problems); !photo.empty()) {
        return fail(photo);
    }
    if (options.black) {
        // Only the loaded theme can tell whether it has black variants, so this check has to wait
        // until it is shown.
        BWThemeImageLoop* loop = BWThemeImageLoop::instance.get();
        if (!loop || !loop->isBlackTheme) {
            return fail("--black: the theme " + options.slideshow + " has no black variants");
        }
        // The black variant of a size is asked for with that size's number plus 3, so 1 becomes 4.
        // The instance exists here, as slideshow_shown() has just required it.
        send("LoadSlideshow", "changeThemeOriantaionAndColor",
             std::to_string(ShowToast::instance->videoSizeNumber + 3));
    }
    if (!options.names.empty() || !options.day.empty() || !options.month.empty()) {
        // Remembers how many calls the host had before the question, so that an earlier answer of
        // the same name is not taken for this one.
        std::size_t asked = host_->calls().size();
        send("VideoMakerData", "PhotoSlideshowThemeDataEdit", "");
        std::optional<HostCall> answer;
        // The result is not needed: after 5 seconds without a reply `answer` is still empty, and
        // the test below covers that together with the reply that there are no texts.
        run_until(5, [&] {
            std::vector<HostCall> calls = host_->calls();
            for (std::size_t i = asked; i < calls.size(); ++i) {
                if (calls[i].name == "SetTextData" || calls[i].name == "NoEditableTextPanel") {
                    answer = calls[i];
                }
            }
            return answer.has_value();
        });
        if (!answer || answer->name != "SetTextData" || answer->args.empty()) {
            return fail("the theme " + options.slideshow + " has no texts to edit");
        }
        std::string edited = edited_movie_texts(answer->args.back(), problem);
        if (edited.empty()) {
            return fail(problem);
        }
        send("VideoMakerData", "EditText", edited);
    }
    // A variant or new texts can make the theme load again. When nothing was changed the condition
    // holds already and no frame is made.
    if (!run_until(60, [&] { return slideshow_shown(); })) {
        return fail("the theme did not come back after its changes");
    }
    if (options.no_watermark) {
        send("SettingController", "RemoveWaterMark", "");
    }
    // Read only now, after the changes, so that it belongs to the theme as it will be exported.
    const double length = ShowToast::totalThemeTime;
    StatePaths paths(*engine_);
    return export_video(
        options, length,
        [&]() -> std::optional<double> {
            Json total = paths.read("ApplyExportSetting.TotalLength");
            Json left = paths.read("ApplyExportSetting.CurrentTime");
            // This timer counts down, so the share done is one less the share left: 10 of 40
            // seconds left gives 0.75. The total must be above 0 for the division.
            if (total.is_number() && left.is_number() && total.get<double>() > 0) {
                return 1 - left.get<double>() / total.get<double>();
            }
            return std::nullopt;
        },
        problems);
}

// Starts the export, follows it from scene to scene and places the result. Success needs the
// host's answer with a file name; a return to the preview alone is not enough.
int RenderRun::export_video(const RenderOptions& options, double length,
                            const std::function<std::optional<double>()>& done,
                            const std::vector<std::string>& problems) {
    // With a driver the run ends here in the preview: the driver gets the running system and its
    // return value becomes the exit code. Nothing is exported by the code below.
    if (drive_.hand_over) {
        return drive_.hand_over(RenderHandOver{*runtime_, length, done, problems});
    }
    // The host's answer names the video it stored: the gallery may be filling with others'.
    host_->on_answer = [this](const HostMessage& answer) {
        if (answer.method == "addAudioSuccess") {
            made_ = answer.text;
        } else if (answer.method == "addAudioFail") {
            refused_ = answer.text;
        }
    };
    // Taken before the export is asked for, so that only LoadVideo calls made since then count.
    const std::size_t calls_before = host_->calls().size();
    send("SettingController", "OnSelectQuality", options.quality);
    bool exported = false;
    double back_in_preview = -1;  // when the export scene gave way to the preview
    // Asked before each frame. It ends on a refusal, or on being back in the preview after the
    // export scene was seen, and reports progress on the way.
    auto finished = [&] {
        Scene* scene = engine_->active_scene();
        std::string name = scene ? scene->name() : std::string();
        if (name == "_ExportScene") {
            if (!exported) {
                // Set once, on the first frame seen in the export scene; progress() subtracts it.
                export_frame_ = engine_->time().frame_count;
            }
            exported = true;
            // The name is copied while the recorder exists, because remove_what_was_made() may
            // need it after the scene is gone.
            if (ReplayCam* recorder = ReplayCam::instance.get()) {
                recording_ = recorder->CurrentFileName;
            }
            if (std::optional<double> fraction = done()) {
                progress(*fraction);
            }
        }
        if (refused_) {
            return true;  // the host could not store it
        }
        // The preview is also the active scene before the export starts, so being there proves
        // nothing until the export scene has been seen.
        if (!exported || name != "_PreviewScreen") {
            return false;
        }
        if (!made_) {
            return true;  // back without a video: the recording failed
        }
        std::vector<HostCall> calls = host_->calls();
        for (std::size_t i = calls_before; i < calls.size(); ++i) {
            if (calls[i].name == "LoadVideo") {
                return true;
            }
        }
        // Back in the preview and not asked to show a video: the export was given up.
        if (back_in_preview < 0) {
            back_in_preview = engine_->time().unscaled_time;
        }
        // Waits up to a second of engine time for the call to show the video, which may come some
        // frames after the scene change.
        return engine_->time().unscaled_time - back_in_preview > 1;
    };
    // The limit is the video's length plus 120 seconds of engine time, which leaves room for
    // starting and for storing the file.
    if (!run_until(length + 120, finished)) {
        std::string last = problems.empty() ? std::string("no reason logged") : problems.back();
        return fail(exported ? "the export did not finish: " + last
                             : "the export did not start: " + last);
    }
    // A refusal is reported before the missing video, which is only its consequence and would hide
    // the host's reason.
    if (refused_) {
        return fail("the host could not store the video: " + *refused_);
    }
    if (!made_) {
        return fail("the export failed, no video was made: " + export_failure_reason(problems));
    }
    // run_until() can succeed on the very frame an interrupt arrives, because it asks the
    // condition first. Without this test the file would still be placed; fail() removes it
    // instead.
    if (interrupted) {
        return fail("interrupted");
    }
    // The last fraction seen in the export scene may be below 1, so the full count is reported
    // here. done() follows only after the file is in place.
    progress(1);
    if (std::string problem = OutputFile(options_.output, options_.overwrite).place(*made_);
        !problem.empty()) {
        return fail(problem);
    }
    report_.done(options_.output);
    return 0;
}

// ---- fast transitions ----------------------------------------------------------------------

bool RenderRun::fast_transition_shown() const {
    TransitionLoader* loader = TransitionLoader::instance.get();
    SettingController* controller = SettingController::instance.get();
    // The photos, the template and the sound load separately, so all three are required. A missing
    // controller is taken as no loading panel.
    if (!loader || !loader->AllImageLoadingDone || !loader->_CurrentTemplateData ||
        !loader->isSoundLoaded) {
        return false;
    }
    GameObject* panel = controller ? controller->_MyLoadingPanel.get() : nullptr;
    return !panel || !panel->active_self();
}

// Like the beat-template road, but with its own loader and fewer choices. trim_song() must come
// before the description is built, as that reads the fitted times from `options`.
int RenderRun::run_fast_transition(RenderOptions options,
                                   const std::vector<std::string>& problems) {
    if (std::string problem = fast_transition_problem(*engine_, options); !problem.empty()) {
        return fail(problem);
    }
    const std::filesystem::path song = options.song.empty() ? options.sample_song : options.song;
    double song_seconds = 0;
    if (std::string problem = song_problem(song, song_seconds); !problem.empty()) {
        return fail(problem);
    }
    if (std::string problem = trim_song(options, song.string(), song_seconds); !problem.empty()) {
        return fail(problem);
    }
    if (!start_preview(options.api)) {
        return fail("the preview did not start");
    }
    send("TransitionLoader", "TransitionData",
         fast_transition_description(options, song_seconds).dump());
    if (!run_until(120, [&] { return fast_transition_shown(); })) {
        std::string last = problems.empty() ? std::string("no reason logged") : problems.back();
        return fail("the fast transition did not load: " + last);
    }
    // The first place where unreadable photos are reported on this road, since run() left out its
    // decoding check. It has to come before the export.
    if (std::string problem = logged_photo_problem(problems); !problem.empty()) {
        return fail(problem);
    }
    if (options.no_watermark) {
        send("SettingController", "RemoveWaterMark", "");
    }
    ExportController* state = ExportController::instance.get();
    // Without a controller the length is 0, and the wait in export_video() falls back to its fixed
    // 120 seconds.
    const double length = state ? state->VideoLenght : 0;
    return export_video(
        options, length,
        []() -> std::optional<double> {
            ApplyFastTransition* exporter = ApplyFastTransition::instance.get();
            // No exporter, or a total not yet set, gives no fraction, and nothing is reported for
            // that frame. This timer counts up: 6 of 24 seconds is 0.25.
            if (!exporter || exporter->TotalSecond <= 0) {
                return std::nullopt;
            }
            return exporter->CurrentTimer / exporter->TotalSecond;
        },
        problems);
}

}  // namespace

// Wraps one run in what the process needs around it: a data folder when none was named, and
// handlers for the two stop signals. Both are undone afterwards, whatever the exit code.
int run_render(const RenderOptions& options, std::ostream& err) {
    RenderOptions chosen = options;
    std::filesystem::path scratch;
    FileHold scratch_hold;  // so that no other render takes it for a killed one's
    if (chosen.data_folder.empty()) {
        // Sweeps before making its own folder, so the new one cannot be among those looked at.
        sweep_stale_temporaries(scratch_parent, is_scratch_folder);
        std::string pattern =
            std::string(scratch_parent) + "/" + std::string(scratch_prefix) + "XXXXXX";
        // mkdtemp() makes the folder and writes its name over the XXXXXX in place, which is why
        // the text is a changeable string and is used as the path afterwards.
        if (!mkdtemp(pattern.data())) {
            err << "tavo render: cannot make a scratch data folder\n";
            return 1;
        }
        scratch = pattern;
        scratch_hold = FileHold::open(scratch, false);
        chosen.data_folder = scratch;
    }
    // An interrupt of an earlier render in this process would otherwise stop this one at its first
    // wait.
    interrupted = false;
    auto previous_int = std::signal(SIGINT, on_interrupt);
    auto previous_term = std::signal(SIGTERM, on_interrupt);
    // The system is a local of run(), so it has been taken down by the time this returns. Only
    // then may the folder it wrote to be removed.
    int code = RenderRun(chosen, err).run();
    std::signal(SIGINT, previous_int);
    std::signal(SIGTERM, previous_term);
    // Only a folder made here is deleted; one the user named is kept with its contents.
    if (!scratch.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    return code;
}

// Runs without the wrapping of run_render(): no signal handlers are set and no scratch folder is
// made, so the options should name a data folder.
int drive_render(const RenderOptions& options, std::ostream& err, const RenderDrive& drive) {
    return RenderRun(options, err, drive).run();
}

}  // namespace tavo
