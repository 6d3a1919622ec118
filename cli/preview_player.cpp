/*
 * Plays the user's work frame by frame in real time, turning keys, bar buttons and dialogs into
 * messages for the engine. `run` gives drive_render two hooks: `after_step` shows and paces a
 * frame, and `play` takes over once the work is ready, looping until it is closed, interrupted,
 * out of time or asked through `again_` to load an exported work anew. In that loop keys come
 * first, then the engine's step, then the host's calls and the export's progress, then showing the
 * frame. The window outlives a reload, but the bar, the back key and the pointers into the running
 * system do not.
 */
#include "cli/preview_player.hpp"

#include <algorithm>
#include <iostream>
#include <thread>

#include "app/export_controller.hpp"
#include "app/frame_rate_readouts.hpp"
#include "audiosync/select_music.hpp"
#include "cli/host_bar.hpp"
#include "cli/interrupt_watch.hpp"
#include "cli/system_runtime.hpp"
#include "export/replay_cam.hpp"
#include "platform/core/device_keys.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/sound/sound.hpp"
#include "platform/visuals/pointer_events.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/window/window.hpp"
#include "preview/overlays.hpp"
#include "preview/setting_controller.hpp"
#include "template/payloads.hpp"

namespace tavo {

namespace {

// Just under 60 frames a second: 1,000,000 / 16,667 is about 59.999.
constexpr auto frame_period = std::chrono::microseconds(16667);

// The ratios by key and bar button, as size codes.
constexpr std::pair<const char*, const char*> ratios[] = {
    {"9:16", "0"}, {"4:5", "1"}, {"1:1", "2"}, {"16:9", "3"}};

// Goes down and wraps round: 720, 480, 360, then 720 again. Any other value also leads to 720, so
// it joins the cycle at the first press.
std::string next_quality(const std::string& quality) {
    return quality == "720" ? "480" : quality == "480" ? "360" : "720";
}

// Maps by name, so the two enums need not share an order. A value outside the four cases counts as
// a move.
PointerEvent::Kind pointer_kind(WindowPointer::Kind kind) {
    switch (kind) {
        case WindowPointer::Kind::press:
            return PointerEvent::Kind::press;
        case WindowPointer::Kind::release:
            return PointerEvent::Kind::release;
        case WindowPointer::Kind::scroll:
            return PointerEvent::Kind::scroll;
        case WindowPointer::Kind::move:
            break;
    }
    return PointerEvent::Kind::move;
}

// Picks the nearest position in a sorted copy: share * (n - 1), rounded by adding 0.5 and cutting
// off. With 21 values and a share of 0.95 that is 19.5, so index 19. The vector is taken by value,
// which leaves the caller's frame times in order. No values give 0.
double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace

PreviewPlayer::PreviewPlayer(PreviewChoices choices, std::ostream& out, std::ostream& err)
    : choices_(std::move(choices)), out_(out), err_(err), quality_(choices_.render.quality) {}

// Defined here because the header only declares Window and HostBar, and a unique_ptr needs the
// complete type to delete what it holds.
PreviewPlayer::~PreviewPlayer() = default;

// Valid only while a system is running: the first after_step sets `runtime_`, and `run` clears it
// when drive_render returns.
Engine& PreviewPlayer::engine() {
    return runtime_->engine();
}

// Each round of the loop loads the work once. Another round follows only while `again_` is filled,
// the code is 0 and nobody has closed the preview. For the exit code a display problem goes before
// an interruption, and that before the code of the last round.
int PreviewPlayer::run() {
    InterruptWatch interrupts;
    interrupts_ = &interrupts;
    RenderDrive drive;
    drive.command = "tavo preview";
    drive.after_step = [this](SystemRuntime& runtime) { return after_step(runtime); };
    drive.hand_over = [this](const RenderHandOver& over) { return play(over); };
    int code = 0;
    // Copied before anything in the window can change `choices_.render`, so that the fallback
    // below has the original work to return to.
    const RenderOptions given = choices_.render;
    bool fell_back = false;
    do {
        // After an export the work comes back as the user left it, on a fresh system.
        const bool reloading = again_.has_value();
        if (again_) {
            // `again_` is emptied as it is read. Left filled, it would end the loop in `play`
            // before its first frame.
            choices_.render = *std::exchange(again_, std::nullopt);
        }
        code = drive_render(choices_.render, err_, drive);
        // All of this is tied to the system that has just ended. A null `runtime_` makes the next
        // after_step attach itself to the new system, and `calls_seen_` at 0 makes
        // watch_host_calls read the new host's calls from the first.
        bar_.reset();
        frame_rate_ = nullptr;
        keys_.reset();
        runtime_ = nullptr;
        calls_seen_ = 0;
        // A choice made in the window that the road refuses (a ratio the template lacks, a
        // song that cannot be played; the reason is said): the work as it was given instead.
        if (reloading && code != 0 && !fell_back && !interrupted_ && !closing_) {
            err_ << "tavo preview: the work is shown as it was given\n";
            // The fallback happens once: if the work as given is refused too, the loop ends with
            // that code. Setting the code to 0 below is what lets this one extra round start.
            fell_back = true;
            again_ = given;
            code = 0;
        }
    } while (again_ && code == 0 && !closing_);
    window_.reset();
    interrupts_ = nullptr;
    // after_step can only answer false, so open_window leaves its reason in `display_problem_`,
    // and it becomes exit code 2 here whatever drive_render returned.
    if (!display_problem_.empty()) {
        err_ << "tavo preview: " << display_problem_ << '\n';
        return 2;
    }
    if (interrupted_) {
        // A nonzero code, such as the 1 from `play` for an export cut short, has had its message
        // already.
        if (code == 0) {
            err_ << "tavo preview: interrupted\n";
        }
        return 1;
    }
    return code;
}

// On failure `window_` stays empty and `display_problem_` holds the reason for `run` to print. The
// handlers capture `this`, which holds because the player owns the window.
bool PreviewPlayer::open_window(const Engine& system) {
    std::string error;
    auto [width, height] =
        choices_.window_width > 0
            ? std::pair{choices_.window_width, choices_.window_height}
            : Window::size_for_screen(system.screen.width, system.screen.height, {405, 720});
    window_ = Window::open("Tavo", width, height, error);
    if (!window_) {
        display_problem_ = error + " (--headless runs without a window)";
        return false;
    }
    // Some video drivers open a window with no screen behind it, so a window that opened is not
    // yet proof that anything can be seen.
    if (!window_->on_display()) {
        display_problem_ = "no display for the preview window: SDL's " + window_->driver() +
                           " video driver shows nothing (--headless runs without a window)";
        window_.reset();
        return false;
    }
    // While a dialog is open Escape is kept from the engine's back key, so that cancelling the
    // typing does not act as going back as well.
    window_->on_escape = [this] {
        if (!dialog_done_ && keys_) {
            keys_->press(DeviceKey::escape);
        }
    };
    window_->on_text = [this](const std::string& text) { type_text(text); };
    // Keys are queued, and `play` presses them at the start of its next frame, before the engine
    // steps. Keys typed while the work is still loading wait in the queue until then.
    window_->on_key = [this](const std::string& key) { pending_keys_.push_back(key); };
    // Pointer events go to the engine at once, from inside the window's pump, unlike keys.
    window_->on_pointer = [this](const WindowPointer& pointer) {
        PointerEvent event;
        event.kind = pointer_kind(pointer.kind);
        event.x = pointer.x;
        event.y = pointer.y;
        event.scroll_x = pointer.scroll_x;
        event.scroll_y = pointer.scroll_y;
        deliver_pointer_event(engine(), event);
    };
    return true;
}

// Runs after frames of the loading as well as those of `play`, which stops when this returns
// false.
bool PreviewPlayer::after_step(SystemRuntime& runtime) {
    if (!runtime_) {
        runtime_ = &runtime;
        // The clocks start with the system's first frame, so the time before it counts neither as
        // a late frame nor as frame time.
        next_frame_ = frame_started_ = std::chrono::steady_clock::now();
        // The back key belongs to one engine, so each system gets its own. The window is opened
        // for the first system only, and a reload finds it still there.
        keys_ = std::make_shared<DeviceKeys>(runtime.engine());
        runtime.engine().provide(keys_);
        if (!choices_.headless && !window_ && !open_window(runtime.engine())) {
            return false;
        }
    }
    if (interrupts_ && interrupts_->asked()) {
        interrupted_ = true;
        return false;
    }
    if (each_frame) {
        each_frame(*this);
    }
    if (window_) {
        // Closing the window does not cut this frame short: it is still shown and timed, and the
        // return value below then ends the loop.
        if (!window_->pump()) {
            closing_ = true;
        }
        window_->show(runtime.renderer().screen());
    }
    // The frame's own time: its step, its drawing and showing it, not the wait after it.
    auto now = std::chrono::steady_clock::now();
    // `shown_at_` is -1 while the work loads, so only frames of the shown work enter the
    // statistics.
    if (shown_at_ >= 0) {
        frame_milliseconds_.push_back(
            std::chrono::duration<double, std::milli>(now - frame_started_).count());
    }
    // Real time: one frame a period; a late frame starts the count again instead of hurrying.
    next_frame_ += frame_period;
    // A frame due at 100 ms that is ready at 130 ms makes 130 the new base, and the next one is
    // due at about 146.7 ms.
    if (next_frame_ < now) {
        next_frame_ = now;
    } else {
        std::this_thread::sleep_until(next_frame_);
    }
    frame_started_ = std::chrono::steady_clock::now();
    return !closing_;
}

void PreviewPlayer::send(const std::string& object, const std::string& method,
                         const std::string& text) {
    engine().post_message({object, method, text});
}

// Returns 1 for a failed screenshot or an export cut short by an interruption. A reload and an
// interruption outside an export both return 0, and `run` tells them apart by `again_` and
// `interrupted_`.
int PreviewPlayer::play(const RenderHandOver& over) {
    Engine& engine = over.runtime.engine();
    DesktopHost& host = over.runtime.host();
    // The answer to storing a video carries its path on success and the reason on failure. It is
    // only noted here: watch_host_calls and follow_export act on it after the step.
    host.on_answer = [this](const HostMessage& answer) {
        if (answer.method == "addAudioSuccess") {
            made_ = answer.text;
        } else if (answer.method == "addAudioFail") {
            refused_ = answer.text;
        }
    };
    std::vector<HostBar::Action> actions = {
        {"Filters", [this] { send("LivePreviewCreator", "ActivateFilterSelector", ""); }},
        {"Transitions", [this] { send("LivePreviewCreator", "ActivateTransitionSelector", ""); }},
        {"Effects", [this] { send("LivePreviewCreator", "ActivateVideoEffectSelector", ""); }},
        {"Texts", [this] { send("SettingController", "ShowTextPanel", ""); }},
        {"Song", [this] { open_song_dialog(); }},
        {"Quality",
         [this] {
             quality_ = next_quality(quality_);
             bar_->set_label("Quality", quality_ + "p");
         }},
        {"Play", [this] { play_or_pause(); }},
        {"Export", [this] { export_video(); }},
    };
    for (const auto& [name, code] : ratios) {
        // The code is copied into the action as a string of its own, since the action is used long
        // after this loop.
        actions.push_back({name, [this, code = std::string(code)] {
                               send("SettingController", "ChangeCanvas", code);
                           }});
    }
    bar_ = std::make_unique<HostBar>(engine, actions);
    bar_->set_label("Quality", quality_ + "p");
    // `made_` outlives a reload, so the bar names the video just exported in place of the key
    // list.
    bar_->set_message(made_ ? "The video is at " + made_->string()
                            : "Space play, 1-4 ratio, F/T/V panels, E export, F3 rate");
    shown_at_ = engine.time().unscaled_time;
    // The --press keys belong to the first showing only. Were they pressed after a reload too,
    // `--press E` would export, reload and export again without end.
    if (shown_before_ == 0) {
        pending_keys_.insert(pending_keys_.end(), choices_.keys.begin(), choices_.keys.end());
    }
    while (!closing_ && !again_) {
        // The queue is taken whole before any key is handled, so a key queued meanwhile waits for
        // the next frame and cannot disturb the list being walked.
        std::vector<std::string> keys = std::move(pending_keys_);
        pending_keys_.clear();
        for (const std::string& key : keys) {
            press_key(key);
        }
        engine.step();
        // Adds up over reloads: 3 seconds before one and 2 since make 5. --seconds therefore
        // limits the total, not each showing.
        seconds_shown_ = shown_before_ + engine.time().unscaled_time - shown_at_;
        watch_host_calls();
        follow_export(over);
        if (!after_step(over.runtime)) {
            break;
        }
        if (choices_.seconds > 0 && seconds_shown_ >= choices_.seconds) {
            break;
        }
    }
    shown_before_ = seconds_shown_;
    shown_at_ = -1;
    host.on_answer = nullptr;
    if (interrupted_) {
        // An export cut short says so itself; otherwise `run` says it was interrupted.
        const bool said = exporting_;
        // This clears `exporting_`, which is why the flag was read first.
        drop_unfinished_export();
        return said ? 1 : 0;
    }
    if (again_) {
        return 0;  // the exported work is loaded again
    }
    // A screenshot that cannot be written gives 1, but an export still under way is cleaned up
    // before returning.
    if (!choices_.screenshot.empty() &&
        !over.runtime.renderer().write_screenshot(choices_.screenshot)) {
        err_ << "tavo preview: cannot write the screenshot " << choices_.screenshot.string()
             << '\n';
        drop_unfinished_export();
        return 1;
    }
    drop_unfinished_export();
    if (choices_.statistics) {
        print_statistics();
    }
    return 0;
}

void PreviewPlayer::press_key(const std::string& key) {
    // An open dialog takes every key, so typing an "F" into a text does not open the filters.
    if (dialog_done_) {
        text_dialog_key(key);
    } else if (key == "Space") {
        play_or_pause();
    } else if (key.size() == 1 && key[0] >= '1' && key[0] <= '4') {
        // The digit is turned into an index from 0: "3" gives entry 2, the ratio 1:1 with size
        // code "2".
        send("SettingController", "ChangeCanvas", ratios[key[0] - '1'].second);
    } else if (key == "F") {
        send("LivePreviewCreator", "ActivateFilterSelector", "");
    } else if (key == "T") {
        send("LivePreviewCreator", "ActivateTransitionSelector", "");
    } else if (key == "V") {
        send("LivePreviewCreator", "ActivateVideoEffectSelector", "");
    } else if (key == "E") {
        export_video();
    } else if (key == "F3") {
        toggle_frame_rate();
    } else if (key == "F11" && window_) {
        window_->toggle_full_screen();
    }
}

// A paused song and a finished one both report that they are not playing, and `paused_` tells them
// apart: the first goes on where it was, the second starts a replay. Without a song it is always a
// replay, if the controller exists.
void PreviewPlayer::play_or_pause() {
    SelectMusic* music = SelectMusic::instance.get();
    AudioSource* song = music ? music->_AudioSource.get() : nullptr;
    if (song && song->isPlaying()) {
        song->Pause();  // the preview's controller then freezes the picture and offers a replay
        paused_ = true;
    } else if (song && paused_) {
        song->UnPause();
        paused_ = false;
    } else if (SettingController* controller = SettingController::instance.get()) {
        controller->OnReplayClick();
        paused_ = false;
    }
}

void PreviewPlayer::export_video() {
    if (exporting_) {
        return;
    }
    exporting_ = true;
    again_.reset();
    // Taken before the export is started, so that the reload afterwards brings back the choices as
    // they were at this moment.
    work_at_export_ = work_now();
    export_scene_seen_ = false;
    // An earlier export's path must not stay here: watch_host_calls would take it for the new
    // video, and drop_unfinished_export would delete a finished one.
    made_.reset();
    refused_.reset();
    recording_.clear();
    bar_->set_message("Exporting at " + quality_ + "p...");
    bar_->set_progress(0.0);
    send("SettingController", "OnSelectQuality", quality_);
}

// Starts from the options the work was loaded with and replaces only what the window can change,
// so everything else passes through a reload as it was.
RenderOptions PreviewPlayer::work_now() const {
    RenderOptions work = choices_.render;
    ExportController* state = ExportController::instance.get();
    if (!state || !work.slideshow.empty()) {
        return work;  // a slideshow theme is loaded again as it was chosen
    }
    // Fast transitions are never wide.
    if (!state->CurrentSize.empty() &&
        (work.fast_transition.empty() || state->CurrentSize != "3")) {
        // Code "3" is 16:9. With a fast transition it is not taken over, and the size code already
        // in the options stays.
        work.size_code = state->CurrentSize;
    }
    // For a fast transition the size is all that is read back: catalogues, texts and sliders below
    // are left out.
    if (!work.fast_transition.empty()) {
        return work;
    }
    // What the catalogues, the text dialog, the sliders and the buttons under the preview chose.
    const bool several = work.photos.size() > 1;
    // A catalogue entry other than the first, or one chosen on the command line.
    auto chosen = [](std::optional<int>& option, int index) {
        // An unset option with index 0 stays unset, so a default is not turned into a choice.
        // Index 2 sets it to 2, and an option already at 4 with index 0 becomes 0, since the user
        // went back to the first entry.
        if (index != 0 || option) {
            option = index;
        }
    };
    // Only one catalogue counts for each kind of work: the effect for a video, the transition for
    // several photos, the filter otherwise.
    if (!work.video.empty()) {
        chosen(work.effect, state->VideoEffectID);
        work.fit = state->_ScaleMode == "ScaleAndCrop"    ? "fill"
                   : state->_ScaleMode == "StretchToFill" ? "stretch"
                                                          : "fit";
    } else if (several) {
        chosen(work.transition, state->TransitionID);
    } else {
        chosen(work.filter, state->_CurrnetFilterSelctedIndex);
    }
    work.texts = state->_myTextData_particle.data;
    work.titles = state->_myTextData_Title.data;
    if (SettingController* controller = SettingController::instance.get()) {
        // A slider that is not there leaves the value from the options in place.
        if (controller->Beats) {
            work.beat = controller->Beats->value;
        }
        if (controller->Simmulation) {
            work.simulation = controller->Simmulation->value;
        }
    }
    if (LayerManagement* layers = LayerManagement::instance.get()) {
        work.layer = layers->CurrentLayer;
    }
    // Works one way only: a watermark removed on the command line stays removed whatever the
    // engine's state says.
    work.no_watermark = work.no_watermark || state->IsRemoveWaterMark;
    return work;
}

void PreviewPlayer::toggle_frame_rate() {
    // The pointer does not own the readout, which lives in the running system's persistent scene.
    // `run` sets it to null with each system, so after a reload the first F3 makes a new one, and
    // later presses only hide or show it.
    if (!frame_rate_) {
        // The engine's own readout, drawn over everything; kept across scene loads.
        GameObject& object = engine().persistent_scene().create_object("FrameRateReadout");
        object.add_component<FPSCounter>();
        frame_rate_ = &object;
        return;
    }
    frame_rate_->set_active(!frame_rate_->active_self());
}

bool PreviewPlayer::frame_rate_shown() const {
    return frame_rate_ && frame_rate_->active_self();
}

// The host's list of calls keeps growing, so `calls_seen_` marks where the last frame stopped:
// with 5 seen and 7 in the list, entries 5 and 6 are handled now.
void PreviewPlayer::watch_host_calls() {
    std::vector<HostCall> calls = runtime_->host().calls();
    for (std::size_t i = calls_seen_; i < calls.size(); ++i) {
        const std::string& name = calls[i].name;
        // The call counts only once the host has answered with a stored video. Filling `again_`
        // then ends the loop in `play`, and `run` loads the work anew.
        if (name == "LoadVideo" && made_) {
            std::string where = "The video is at " + made_->string();
            bar_->set_message(where);
            out_ << "tavo preview: " << where << std::endl;
            // The user comes back from the host's player to the editor: the host loads the
            // work again, every choice as it was exported.
            again_ = work_at_export_;
        } else if (name == "mShowBackFromPreviewDailog") {
            closing_ = true;  // leaving the preview closes the desktop's stand-in app
        } else if (name == "EditInput" && !calls[i].args.empty()) {
            open_text_dialog(calls[i].args.back());
        } else if (name == "NoEditableTextPanel") {
            bar_->set_message("This template has no texts to edit");
        }
    }
    calls_seen_ = calls.size();
}

// Follows an export by the name of the active scene: progress while the export scene is up, and
// the outcome once it has gone. It does nothing when no export is running.
void PreviewPlayer::follow_export(const RenderHandOver& over) {
    if (!exporting_) {
        return;
    }
    Scene* scene = engine().active_scene();
    std::string name = scene ? scene->name() : std::string();
    if (name == "_ExportScene") {
        export_scene_seen_ = true;
        // The file name is noted while the recorder exists, so that drop_unfinished_export can
        // still find the recording later.
        if (ReplayCam* recorder = ReplayCam::instance.get()) {
            recording_ = recorder->CurrentFileName;
        }
        if (std::optional<double> done = over.progress ? over.progress() : std::nullopt) {
            bar_->set_progress(*done);
        }
        return;
    }
    if (refused_) {
        exporting_ = false;
        bar_->set_progress(std::nullopt);
        bar_->set_message("The host could not store the video: " + *refused_);
        return;
    }
    // An export starts from the preview screen itself, so being there means the end only after the
    // export scene has been seen. Without that flag the first frame would already report a
    // failure.
    if (export_scene_seen_ && name == "_PreviewScreen") {
        exporting_ = false;
        bar_->set_progress(std::nullopt);
        if (!made_) {
            bar_->set_message("The export failed: no video was made");
        }
    }
}

// Needs the running system for the data folder the recording lies in, so `play` calls it before
// returning. Removal errors are ignored, as either file may not be there yet.
void PreviewPlayer::drop_unfinished_export() {
    if (!exporting_ || !runtime_) {
        return;
    }
    std::error_code ignored;
    if (made_) {
        std::filesystem::remove(*made_, ignored);
        made_.reset();
    }
    if (!recording_.empty()) {
        std::filesystem::remove(runtime_->data().root() / recording_, ignored);
    }
    exporting_ = false;
    err_ << (interrupted_ ? "tavo preview: interrupted; nothing was written\n"
                          : "tavo preview: the window closed during the export; no video was "
                            "written\n");
}

// Setting `dialog_done_` is what opens the dialog: from then on press_key and type_text work on
// the slots. Without a window there is no text input to switch on, and typing comes through
// type_text alone.
void PreviewPlayer::open_dialog(std::string title, std::vector<std::string> slots,
                                std::function<void(const std::vector<std::string>&)> done,
                                std::function<void()> cancelled) {
    dialog_title_ = std::move(title);
    text_slots_ = std::move(slots);
    text_slot_ = 0;
    dialog_done_ = std::move(done);
    dialog_cancelled_ = std::move(cancelled);
    if (window_) {
        window_->set_text_input(true);
    }
    show_text_slot();
}

void PreviewPlayer::open_text_dialog(const std::string& texts) {
    std::string error;
    std::optional<EditableTextData> record = parse_record<EditableTextData>(texts, &error);
    if (!record) {
        bar_->set_message("The texts cannot be edited: " + error);
        return;
    }
    // Particle texts first, then titles, in one list. With 2 particle texts and 1 title the user
    // goes through slots 1 to 3, and the split further down gives the first 2 back to the
    // particles and the third to the title.
    std::vector<std::string> slots = record->_myTextData_particle.data;
    slots.insert(slots.end(), record->_myTextData_Title.data.begin(),
                 record->_myTextData_Title.data.end());
    open_dialog(
        "Text", slots,
        [this, record = *record](const std::vector<std::string>& typed) mutable {
            std::vector<std::string>& particle = record._myTextData_particle.data;
            std::vector<std::string>& title = record._myTextData_Title.data;
            auto split = typed.begin() + static_cast<long>(particle.size());
            // The dialog changes slots but never adds or drops one, so both parts fit exactly into
            // the lists they came from.
            std::copy(typed.begin(), split, particle.begin());
            std::copy(split, typed.end(), title.begin());
            send("SelectText", "EditText", write_record(record));
            bar_->set_message("The texts are changed");
        },
        [this] {
            send("SettingController", "NothingIsChanged", "");
            bar_->set_message("The texts are as they were");
        });
}

void PreviewPlayer::open_song_dialog() {
    // A single slot, so the first Enter finishes the dialog.
    open_dialog(
        "Song file", {""},
        [this](const std::vector<std::string>& typed) {
            std::error_code ignored;
            std::filesystem::path song = typed.front();
            // The error_code form does not throw, so a path that cannot be examined is answered
            // like a missing file and the song stays.
            if (!std::filesystem::is_regular_file(song, ignored)) {
                bar_->set_message("No such file: " + song.string());
                return;
            }
            // As the host announces a song the user picked: played whole.
            send("SelectMusic", "GetSelectedMusicPath", std::filesystem::absolute(song).string());
            // Stored in the options as well, since work_now builds the reload from them. The old
            // start and end go, because they were cut for the song before.
            choices_.render.song = std::filesystem::absolute(song);
            choices_.render.start.reset();
            choices_.render.end.reset();
            bar_->set_message("The song is " + song.filename().string());
        },
        [this] { bar_->set_message("The song is as it was"); });
}

// Slots count from 0 but are shown from 1: the first of three reads "1/3".
void PreviewPlayer::show_text_slot() {
    bar_->set_message(dialog_title_ + " " + std::to_string(text_slot_ + 1) + "/" +
                      std::to_string(text_slots_.size()) + ": " + text_slots_[text_slot_] +
                      "_  (Enter: next, Esc: cancel)");
}

// Text is added at the end of the current slot, and the bar is redrawn with it. With no dialog
// open it is dropped.
void PreviewPlayer::type_text(const std::string& text) {
    if (dialog_done_ && text_slot_ < text_slots_.size()) {
        text_slots_[text_slot_] += text;
        show_text_slot();
    }
}

// Handles only Backspace, Escape and Enter. Other keys return at once, because their characters
// arrive through type_text.
void PreviewPlayer::text_dialog_key(const std::string& key) {
    std::string& slot = text_slots_[text_slot_];
    std::function<void()> finish;
    if (key == "Backspace" && !slot.empty()) {
        // One whole character: its UTF-8 continuation bytes with it.
        std::size_t end = slot.size() - 1;
        // In "aé" the last character is the bytes C3 A9: A9 is a continuation byte, so `end` moves
        // from 2 to 1 and the erase leaves "a".
        while (end > 0 && (static_cast<unsigned char>(slot[end]) & 0xc0) == 0x80) {
            --end;
        }
        slot.erase(end);
    } else if (key == "Escape") {
        finish = std::move(dialog_cancelled_);
    } else if ((key == "Return" || key == "Keypad Enter") && ++text_slot_ >= text_slots_.size()) {
        // The count goes up inside the condition: with 2 slots the first Enter moves to slot 1 and
        // shows it, and the second reaches 2 and finishes. The texts are copied, so `finish` does
        // not depend on the dialog's state.
        finish = [done = std::move(dialog_done_), typed = text_slots_] { done(typed); };
    } else if (key != "Return" && key != "Keypad Enter") {
        return;
    }
    if (!finish) {
        show_text_slot();
        return;
    }
    // The dialog is closed before `finish` runs, so what it calls finds no dialog open. A
    // moved-from std::function may still hold something, hence the explicit null.
    dialog_done_ = nullptr;
    dialog_cancelled_ = nullptr;
    if (window_) {
        window_->set_text_input(false);
    }
    finish();
}

// Covers the frames of all showings, since the list is not cleared by a reload. Without an audio
// system the underruns are printed as 0.
void PreviewPlayer::print_statistics() {
    AudioSystem* sound = engine().service<AudioSystem>();
    out_ << "preview frame_p95_ms=" << percentile(frame_milliseconds_, 0.95)
         << " frame_p50_ms=" << percentile(frame_milliseconds_, 0.5)
         << " audio_underruns=" << (sound ? sound->underruns() : 0) << '\n';
}

}  // namespace tavo
