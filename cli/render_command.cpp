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
#include "audiosync/beat_applier.hpp"
#include "cli/render_checks.hpp"
#include "cli/render_video.hpp"
#include "cli/stale_temporaries.hpp"
#include "cli/state_paths.hpp"
#include "cli/system_runtime.hpp"
#include "export/replay_cam.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/files/stale_files.hpp"
#include "platform/visuals/ui_components.hpp"
#include "preview/setting_controller.hpp"
#include "template/payloads.hpp"
#include "template/template_loader.hpp"

namespace tavo {

namespace {

std::atomic<bool> interrupted{false};

// Where a render without --data-dir keeps its data folder.
constexpr std::string_view scratch_parent = "/tmp";
constexpr std::string_view scratch_prefix = "tavo-render-";

bool is_scratch_folder(const std::string& name) {
    return name.size() == scratch_prefix.size() + 6 && name.starts_with(scratch_prefix);
}

extern "C" void on_interrupt(int) {
    interrupted = true;
}

std::optional<double> number(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> whole(const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// As the user would write it: 40, 2.5.
std::string shortest(double value) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : decimal(value);
}

// Why the export failed, from the engine's log: the recorder's own line, else the last error,
// else the last line.
std::string recording_problem(const std::vector<std::string>& lines) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        for (const std::string prefix :
             {"Failed to record video: ", "Failed to start recording: "}) {
            if (line->starts_with(prefix)) {
                return line->substr(prefix.size());
            }
        }
    }
    auto reason = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
        return line.find("Error") != std::string::npos || line.find("failed") != std::string::npos;
    });
    if (reason != lines.rend()) {
        return *reason;
    }
    return lines.empty() ? std::string("no reason logged") : lines.back();
}

std::string clock_text(double seconds) {
    int whole_seconds = static_cast<int>(std::max(0.0, seconds) + 0.5);
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", whole_seconds / 60, whole_seconds % 60);
    return text;
}

}  // namespace

std::optional<RenderOptions> parse_render_flags(const std::vector<std::string>& args,
                                                RenderOptions options, std::string& error) {
    bool photos_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--no-watermark" || flag == "--log") {
            (flag == "--log" ? options.log : options.no_watermark) = true;
            continue;
        }
        if (flag == "-y" || flag == "-n") {
            Overwrite chosen = flag == "-y" ? Overwrite::always : Overwrite::never;
            if (options.overwrite != Overwrite::refuse && options.overwrite != chosen) {
                error = "-y overwrites and -n never does: pass one of them";
                return std::nullopt;
            }
            options.overwrite = chosen;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = flag.starts_with("-") ? flag + " needs a value" : "unknown argument " + flag;
            return std::nullopt;
        }
        const std::string& value = args[++i];
        auto bad = [&](const std::string& what) {
            error = flag + " " + value + ": " + what;
            return std::nullopt;
        };
        if (flag == "--template") {
            options.archive = value;
        } else if (flag == "--prefab") {
            options.prefab = value;
        } else if (flag == "--photo") {
            if (!photos_given) {
                options.photos.clear();
                photos_given = true;
            }
            options.photos.push_back(value);
        } else if (flag == "--song") {
            options.song = value;
        } else if (flag == "--start" || flag == "--end") {
            std::optional<double> seconds = number(value);
            if (!seconds || *seconds < 0) {
                return bad("not a number of seconds");
            }
            (flag == "--start" ? options.start : options.end) = *seconds;
        } else if (flag == "--ratio") {
            const char* codes[][2] = {{"9:16", "0"}, {"4:5", "1"}, {"1:1", "2"}, {"16:9", "3"}};
            bool known = false;
            for (const auto& [ratio, code] : codes) {
                if (value == ratio) {
                    options.size_code = code;
                    known = true;
                }
            }
            if (!known) {
                return bad("the ratio is one of 9:16, 4:5, 1:1, 16:9");
            }
        } else if (flag == "--quality") {
            if (value != "720" && value != "480" && value != "360") {
                return bad("the quality is one of 720, 480, 360");
            }
            options.quality = value;
        } else if (flag == "--filter" || flag == "--transition" || flag == "--layer") {
            std::optional<int> index = whole(value);
            if (!index || *index < 0) {
                return bad("not a whole number");
            }
            (flag == "--filter"       ? options.filter
             : flag == "--transition" ? options.transition
                                      : options.layer) = *index;
        } else if (flag == "--text") {
            options.texts.push_back(value);
        } else if (flag == "--beat" || flag == "--simulation") {
            std::optional<double> level = number(value);
            if (!level) {
                return bad("not a number");
            }
            (flag == "--beat" ? options.beat : options.simulation) = static_cast<float>(*level);
        } else if (flag == "--frame") {
            if (value.find('?') == std::string::npos) {
                return bad("the frame is ARCHIVE?NAME");
            }
            options.frame = value;
        } else if (flag == "--api") {
            std::optional<int> level = whole(value);
            if (!level || *level < 1 || *level > 99) {
                return bad("not an Android API level");
            }
            options.api = *level;
        } else if (flag == "--seed") {
            options.seed = parse_random_seed(value);
            if (!options.seed) {
                return bad("not a whole number from 0 to 4294967295");
            }
        } else if (flag == "--data-dir") {
            options.data_folder = value;
        } else if (flag == "--gallery") {
            options.gallery = value;
        } else if (flag == "--content") {
            options.content = value;
        } else if (flag == "--archives") {
            options.archives = value;
        } else if (flag == "--video") {
            options.video = value;
        } else if (flag == "--video-start" || flag == "--video-end" || flag == "--zoom") {
            std::optional<double> amount = number(value);
            if (!amount || *amount < 0) {
                return bad(flag == "--zoom" ? "not a zoom value" : "not a number of milliseconds");
            }
            (flag == "--video-start" ? options.video_start
             : flag == "--video-end" ? options.video_end
                                     : options.zoom) = *amount;
        } else if (flag == "--fit") {
            if (value != "fit" && value != "fill" && value != "stretch") {
                return bad("the mode is one of fit, fill, stretch");
            }
            options.fit = value;
        } else if (flag == "--effect") {
            std::optional<int> index = whole(value);
            if (!index || *index < 0) {
                return bad("not a whole number");
            }
            options.effect = *index;
        } else if (flag == "-o" || flag == "--output") {
            if (value == "-") {
                return bad("an MP4 cannot be streamed to standard output; give a file name");
            }
            options.output = value;
        } else {
            error = "unknown flag " + flag;
            return std::nullopt;
        }
    }
    if (options.output.empty()) {
        error = "say where the video goes with -o OUT.mp4";
        return std::nullopt;
    }
    if (std::string problem = video_flags_problem(options); !problem.empty()) {
        error = problem;
        return std::nullopt;
    }
    if (options.photos.empty() && options.video.empty()) {
        error = "give at least one --photo";
        return std::nullopt;
    }
    if (options.start && options.end && *options.end <= *options.start) {
        error = "--end must come after --start";
        return std::nullopt;
    }
    std::vector<std::filesystem::path> inputs = options.photos;
    inputs.push_back(options.archive);
    if (!options.video.empty()) {
        inputs.push_back(options.video);
    }
    if (!options.song.empty()) {
        inputs.push_back(options.song);
    }
    if (!options.frame.empty()) {
        inputs.push_back(options.frame.substr(0, options.frame.find('?')));
    }
    for (const std::filesystem::path& input : inputs) {
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(input, ignored)) {
            error = "no such file: " + input.string();
            return std::nullopt;
        }
    }
    std::filesystem::path folder = std::filesystem::absolute(options.output).parent_path();
    if (!std::filesystem::is_directory(folder)) {
        error = "no folder for the output: " + folder.string();
        return std::nullopt;
    }
    return options;
}

Json render_user_data(const RenderOptions& options, double song_seconds) {
    std::vector<std::string> photos;
    for (const std::filesystem::path& photo : options.photos) {
        photos.push_back(std::filesystem::absolute(photo).string());
    }
    double start = options.start.value_or(0);
    double end = options.end.value_or(song_seconds);
    // The template's own song is trimmed only when asked.
    const bool trimmed = !options.song.empty() || options.start || options.end;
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

namespace {

// The road, frame by frame on the fixed-step clock.
class RenderRun {
  public:
    RenderRun(const RenderOptions& options, std::ostream& err) : options_(options), err_(err) {}

    int run();

  private:
    bool run_until(double seconds, const std::function<bool()>& done);
    void run_for(double seconds) {
        run_until(seconds, [] { return false; });
    }
    bool template_shown() const;
    void send(const std::string& object, const std::string& method, const std::string& text) {
        engine_->post_message({object, method, text});
        engine_->step();
    }
    std::string first_beat_template();
    // An interrupted run leaves nothing: the video the host stored for it and its recording,
    // finished but not yet handed over. What is still being written goes with the system.
    void remove_what_was_made();
    void apply_texts();
    void progress(double fraction);
    int fail(std::string message) {
        if (tty_ && shown_progress_) {
            err_ << '\n';
        }
        if (interrupted) {
            remove_what_was_made();
            message = "interrupted; nothing was written";
        }
        std::istringstream lines(message);
        for (std::string line; std::getline(lines, line);) {
            err_ << "tavo render: " << line << '\n';
        }
        return 1;
    }

    const RenderOptions& options_;
    std::ostream& err_;
    Engine* engine_ = nullptr;
    DesktopHost* host_ = nullptr;
    std::optional<std::filesystem::path> made_;  // the video the host's answer named
    std::optional<std::string> refused_;         // why the host could not store it
    std::string recording_;                      // the recording's name in the data folder
    bool tty_ = isatty(STDERR_FILENO) != 0;
    bool shown_progress_ = false;
    int last_step_ = -1;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

bool RenderRun::run_until(double seconds, const std::function<bool()>& done) {
    double deadline = engine_->time().unscaled_time + seconds;
    while (!done()) {
        if (interrupted || engine_->time().unscaled_time >= deadline) {
            return false;
        }
        engine_->step();
    }
    return true;
}

bool RenderRun::template_shown() const {
    TemplateLoader* loader = TemplateLoader::instance.get();
    SettingController* controller = SettingController::instance.get();
    if (!loader || !controller || loader->IsDataLoading || !controller->_CurrentParticle) {
        return false;
    }
    GameObject* panel = controller->_MyLoadingPanel.get();
    return !panel || !panel->active_self();
}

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

void RenderRun::remove_what_was_made() {
    std::error_code ignored;
    if (made_) {
        std::filesystem::remove(*made_, ignored);
        made_.reset();
    }
    if (!recording_.empty()) {
        std::filesystem::remove(options_.data_folder / recording_, ignored);
    }
}

void RenderRun::apply_texts() {
    ExportController* state = ExportController::instance.get();
    if (!state || options_.texts.empty()) {
        return;
    }
    EditableTextData texts;
    texts._myTextData_particle = state->_myTextData_particle;
    texts._myTextData_Title = state->_myTextData_Title;
    std::vector<std::string>& slots = texts._myTextData_particle.data;
    for (std::size_t i = 0; i < options_.texts.size(); ++i) {
        if (i < slots.size()) {
            slots[i] = options_.texts[i];
        } else {
            slots.push_back(options_.texts[i]);
        }
    }
    send("SelectText", "EditText", write_record(texts));
}

void RenderRun::progress(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    double left = fraction > 0.01 ? elapsed * (1 - fraction) / fraction : 0;
    int percent = static_cast<int>(fraction * 100);
    if (tty_) {
        int filled = static_cast<int>(fraction * 30);
        err_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(30 - filled), ' ') << "] " << percent
             << "%  elapsed " << clock_text(elapsed) << "  left " << clock_text(left) << std::flush;
        shown_progress_ = true;
    } else if (percent / 10 != last_step_) {
        last_step_ = percent / 10;
        err_ << "tavo render: " << percent << "% elapsed " << clock_text(elapsed) << " left "
             << clock_text(left) << '\n';
    }
}

int RenderRun::run() {
    RenderOptions options = options_;
    for (const std::string& problem :
         {choice_problem(options), OutputFile(options.output, options.overwrite).problem(),
          photo_problem(options.photos)}) {
        if (!problem.empty()) {
            return fail(problem);
        }
    }

    RuntimeOptions runtime_options;
    runtime_options.frames_per_second = 30;
    runtime_options.random_seed = options.seed;
    runtime_options.data_folder = options.data_folder;
    runtime_options.gallery = options.gallery;
    runtime_options.content = options.content;
    if (!options.archives.empty()) {
        runtime_options.archives = options.archives;
    }
    // Outlives the system: what it logs while it is taken down still lands here.
    std::vector<std::string> problems;
    std::unique_ptr<SystemRuntime> runtime;
    try {
        runtime = std::make_unique<SystemRuntime>(runtime_options);
    } catch (const std::exception& failure) {
        return fail(failure.what());
    }
    engine_ = &runtime->engine();
    host_ = &runtime->host();
    engine_->log().set_echo_to_stderr(options.log);
    engine_->log().add_sink([&problems](const std::string& line) { problems.push_back(line); });
    runtime->sweep_stale_temporaries();
    sweep_stale_temporaries(std::filesystem::absolute(options.output).parent_path(),
                            OutputFile::is_temporary_name, &engine_->log());

    if (options.prefab.empty()) {
        try {
            options.prefab = first_beat_template();
        } catch (const std::exception& failure) {
            return fail("cannot open the template archive: " + std::string(failure.what()));
        }
        if (options.prefab.empty()) {
            return fail("the archive " + options.archive.string() + " holds no beat template");
        }
    }
    if (std::string problem = template_problem(*engine_, options); !problem.empty()) {
        return fail(problem);
    }
    if (std::string problem =
            options.frame.empty() ? std::string() : frame_problem(*engine_, options.frame);
        !problem.empty()) {
        return fail(problem);
    }

    // Probed with the engine running, so what FFmpeg says about the file goes to its log.
    // Without --song the trim applies to the template's own song.
    double song_seconds = 30;
    std::string song_name = options.song.string();
    std::optional<double> song_length;
    if (!options.song.empty()) {
        double seconds = 0;
        if (std::string problem = song_problem(options.song, seconds); !problem.empty()) {
            return fail(problem);
        }
        song_length = seconds;
    } else {
        song_length = template_song_seconds(*engine_, options);
        song_name = "of the template " + options.prefab;
    }
    if (song_length) {
        song_seconds = *song_length;
        if (options.start && *options.start >= song_seconds) {
            return fail("--start " + shortest(*options.start) + " is past the end of the song " +
                        song_name + " (" + decimal(song_seconds) + " s)");
        }
        if (options.end && *options.end > song_seconds) {
            options.end = song_seconds;
        }
    }

    // The user's video: opened and measured as the player opens it, the trim fitted to it.
    if (!options.video.empty()) {
        std::int64_t video_ms = 0;
        std::string problem = video_problem(options.video, video_ms);
        if (problem.empty()) {
            problem = video_trim_problem(options, video_ms);
        }
        if (!problem.empty()) {
            return fail(problem);
        }
    }

    if (!engine_->load_scene("Launch") || !run_until(30, [&] {
            return engine_->active_scene() && engine_->active_scene()->name() == "_PreviewScreen";
        })) {
        return fail("the preview did not start");
    }
    send("SettingController", "checkAndroidVersion", std::to_string(options.api));
    if (!options.frame.empty()) {
        std::string path = options.frame.substr(0, options.frame.find('?'));
        send("FrameManager", "loadMyFrame",
             std::filesystem::absolute(path).string() + options.frame.substr(path.size()));
    }
    send("TemplateLoader", "LoadWholeData", render_user_data(options, song_seconds).dump());
    if (!run_until(120, [&] { return template_shown(); })) {
        std::string last = problems.empty() ? std::string("no reason logged") : problems.back();
        return fail("the template did not load: " + last);
    }
    for (const std::string& problem :
         {logged_photo_problem(problems), catalogue_problem(options)}) {
        if (!problem.empty()) {
            return fail(problem);
        }
    }
    // Over a video: the scale mode, the zoom and the video effect, as a host sends them.
    if (!options.video.empty()) {
        auto sender = [this](const std::string& object, const std::string& method,
                             const std::string& text) { send(object, method, text); };
        if (std::string problem = send_video_choices(options, options.data_folder, sender);
            !problem.empty()) {
            return fail(problem);
        }
        run_for(0.2);  // the effect starts loading on the next frames
        if (!run_until(60, [&] { return video_effect_shown(options); })) {
            return fail("the video effect did not load");
        }
    }
    if (options.filter && options.photos.size() == 1) {
        send("LivePreviewCreator", "LoadFilterWithID", std::to_string(*options.filter));
        run_for(0.2);  // the change starts on the next frames
        if (!run_until(60, [&] { return template_shown(); })) {
            return fail("the filter did not load");
        }
    }
    if (options.transition && options.photos.size() > 1) {
        send("LivePreviewCreator", "LoadTransitionWithID", std::to_string(*options.transition));
        run_for(0.2);  // the change starts on the next frames
        if (!run_until(60, [&] { return template_shown(); })) {
            return fail("the transition did not load");
        }
    }
    if (std::string problem = shown_photos_problem(options); !problem.empty()) {
        return fail(problem);
    }
    apply_texts();
    SettingController* controller = SettingController::instance.get();
    if (options.beat && controller && controller->Beats) {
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
    for (int i = 0; i < options.layer.value_or(0); ++i) {
        send("SettingController", "OnLayerButtonClicked", "");
    }
    if (options.no_watermark) {
        send("SettingController", "RemoveWaterMark", "");
    }

    // The host's answer names the video it stored: the gallery may be filling with others'.
    host_->on_answer = [this](const HostMessage& answer) {
        if (answer.method == "addAudioSuccess") {
            made_ = answer.text;
        } else if (answer.method == "addAudioFail") {
            refused_ = answer.text;
        }
    };
    const std::size_t calls_before = host_->calls().size();
    send("SettingController", "OnSelectQuality", options.quality);
    ExportController* state = ExportController::instance.get();
    const double length = state ? state->endTime - state->startTime : song_seconds;
    StatePaths paths(*engine_);
    bool exported = false;
    double back_in_preview = -1;  // when the export scene gave way to the preview
    auto finished = [&] {
        Scene* scene = engine_->active_scene();
        std::string name = scene ? scene->name() : std::string();
        if (name == "_ExportScene") {
            exported = true;
            if (ReplayCam* recorder = ReplayCam::instance.get()) {
                recording_ = recorder->CurrentFileName;
            }
            Json now = paths.read("ApplyExportSetting.CurrentSoundTime");
            if (now.is_number() && state && length > 0) {
                progress((now.get<double>() - state->startTime) / length);
            }
        }
        if (refused_) {
            return true;  // the host could not store it
        }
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
        return engine_->time().unscaled_time - back_in_preview > 1;
    };
    if (!run_until(length + 120, finished)) {
        std::string last = problems.empty() ? std::string("no reason logged") : problems.back();
        return fail(exported ? "the export did not finish: " + last
                             : "the export did not start: " + last);
    }
    if (refused_) {
        return fail("the host could not store the video: " + *refused_);
    }
    if (!made_) {
        return fail("the export failed, no video was made: " + recording_problem(problems));
    }
    if (interrupted) {
        return fail("interrupted");
    }
    progress(1);
    if (tty_) {
        err_ << '\n';
    }
    if (std::string problem = OutputFile(options.output, options.overwrite).place(*made_);
        !problem.empty()) {
        return fail(problem);
    }
    return 0;
}

}  // namespace

int run_render(const RenderOptions& options, std::ostream& err) {
    RenderOptions chosen = options;
    std::filesystem::path scratch;
    FileHold scratch_hold;  // so that no other render takes it for a killed one's
    if (chosen.data_folder.empty()) {
        sweep_stale_temporaries(scratch_parent, is_scratch_folder);
        std::string pattern =
            std::string(scratch_parent) + "/" + std::string(scratch_prefix) + "XXXXXX";
        if (!mkdtemp(pattern.data())) {
            err << "tavo render: cannot make a scratch data folder\n";
            return 1;
        }
        scratch = pattern;
        scratch_hold = FileHold::open(scratch, false);
        chosen.data_folder = scratch;
    }
    interrupted = false;
    auto previous_int = std::signal(SIGINT, on_interrupt);
    auto previous_term = std::signal(SIGTERM, on_interrupt);
    int code = RenderRun(chosen, err).run();
    std::signal(SIGINT, previous_int);
    std::signal(SIGTERM, previous_term);
    if (!scratch.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    return code;
}

}  // namespace tavo
