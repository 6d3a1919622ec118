/*
 * Makes one recording of the export scene and hands the result to the host. StartRecording
 * reserves a file name and then takes one of two ways: the host capturer behind Capture, or a
 * CameraRecording fed by the main camera and, with recordMicrophone, by the song player.
 * StopRecording lets go of the recording, which finishes the file and leads through
 * on_recording_complete to OnReplay, where the host is asked for the final video. A recording that
 * cannot be made ends in fail_export, and one cut off by the scene's end is abandoned.
 */
#include "export/replay_cam.hpp"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "app/android_host.hpp"
#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "export/capture.hpp"
#include "export/export_scene_link.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/files/data_folder.hpp"
#include "platform/files/unique_name.hpp"
#include "platform/visuals/scene_renderer.hpp"

namespace tavo {

void ReplayCam::describe(Describer<ReplayCam>& d) {
    using R = ReplayCam;
    d.TAVO_FIELD(videoWidth, "recorded width in pixels, from the size code and the quality")
        .TAVO_FIELD(videoHeight, "recorded height in pixels, from the size code and the quality")
        .TAVO_FIELD(microphoneSource,
                    "the song player the recorder plays and, with recordMicrophone, records")
        .TAVO_FIELD(recordMicrophone,
                    "the song is recorded into the file (else the host lays it under the video)")
        .TAVO_FIELD(videoRecorder, "the MP4 recorder of the running recording")
        .TAVO_FIELD(Clock, "the pausable clock that stamps frames and samples")
        .TAVO_FIELD(cameraInput, "the frame source: the main camera")
        .TAVO_FIELD(audioInput, "the sample source: the song player")
        .TAVO_FIELD(CurrentFileName, "file name of the running recording")
        .TAVO_FIELD(IsRecording, "a recording runs")
        .TAVO_FIELD(IswRecordableInOldPlugin,
                    "the host's capturer records (older Android versions)")
        .TAVO_FIELD(CurrentSoundTime,
                    "the song's position, counted in frame time from the trim's start, seconds")
        .TAVO_FIELD(isSoundPlaying, "the watch for the song's end time runs")
        .TAVO_FIELD(isPaused, "the app is in the background or lost its focus")
        .method("PauseRecording", &R::PauseRecording,
                "pauses a running recording (the app went to the background)", "ignored")
        .method("ResumeRecording", &R::ResumeRecording, "resumes a paused recording", "ignored");
}

// ---- tables and names ----------------------------------------------------------------------

std::optional<ReplayCam::Size> ReplayCam::recording_size(std::string_view size_code, int quality) {
    // Only 720, 480 and 360 have a column; any other quality gives no size, and the caller keeps
    // the width and height it had.
    int column = quality == 720 ? 0 : quality == 480 ? 1 : quality == 360 ? 2 : -1;
    if (column < 0) {
        return std::nullopt;
    }
    // Rows follow the size codes "0" to "3", columns the qualities 720, 480 and 360. Code "1" at
    // quality 480 is row 1, column 1, which gives 480 by 600.
    static constexpr Size table[4][3] = {
        {{720, 1280}, {480, 854}, {360, 640}},
        {{720, 900}, {480, 600}, {360, 450}},
        {{720, 720}, {480, 480}, {360, 360}},
        {{1280, 720}, {854, 480}, {640, 360}},
    };
    // The code must be exactly one digit from 0 to 3, which also keeps the row index inside the
    // table; an empty string is turned away by the length test.
    if (size_code.size() != 1 || size_code[0] < '0' || size_code[0] > '3') {
        return std::nullopt;
    }
    return table[size_code[0] - '0'][column];
}

std::int64_t ReplayCam::bit_rate(int quality, bool gyroscope_or_shader_31) {
    switch (quality) {
        case 720:
            return gyroscope_or_shader_31 ? 2502895 : 5909760;
        case 480:
            return gyroscope_or_shader_31 ? 1689457 : 4500000;
        case 360:
            return gyroscope_or_shader_31 ? 844727 : 3000000;
        // StartRecording passes quality 0 when there is no ExportController, which ends up here.
        default:
            return base_bit_rate;
    }
}

std::string ReplayCam::file_name_for(const std::tm& local_time) {
    int hour12 = local_time.tm_hour % 12;
    // On a 12-hour clock both midnight and noon show as 12, and 15 becomes 3. Three in the morning
    // and three in the afternoon therefore look alike in the name.
    if (hour12 == 0) {
        hour12 = 12;
    }
    char text[64];
    // tm_mon counts from 0 and tm_year from 1900, so a month of 2 and a year of 124 print as 03
    // and 24.
    std::snprintf(text, sizeof text, "Tavo Music-%02d%02d%02d-%02d%02d%02d.mp4", local_time.tm_mday,
                  local_time.tm_mon + 1, local_time.tm_year % 100, hour12, local_time.tm_min,
                  local_time.tm_sec);
    return text;
}

std::string ReplayCam::free_file_name(const std::filesystem::path& folder,
                                      const std::string& name) {
    return unique_file_name({folder}, name);
}

std::filesystem::path ReplayCam::persistent_data_folder() {
    // Static and usable without a running engine: with no engine or no DataFolder service the
    // default root is returned.
    Engine* engine = Engine::current();
    if (DataFolder* data = engine ? engine->service<DataFolder>() : nullptr) {
        return data->root();
    }
    return DataFolder::default_root();
}

// ---- lifecycle -----------------------------------------------------------------------------

void ReplayCam::Awake() {
    if (!instance) {
        instance = this;
    }
    // Without a ShowToast the level is 0, and both flags below stay off.
    int api = ShowToast::instance ? ShowToast::instance->androidVertion : 0;
    if (ShowToast::instance) {
        // No file of this export is with the host yet: a late answer about an earlier one
        // must not end this one.
        ShowToast::instance->videoOutputPath.clear();
    }
    // The level selects one of three ways. From 25 on the song is recorded into the file; at 24
    // the host's capturer takes the frames; below 24 a CameraRecording makes a silent video and
    // the host adds the song.
    recordMicrophone = api >= 25;
    IswRecordableInOldPlugin = api == 24;
}

void ReplayCam::Start() {
    apply_size_table();
}

void ReplayCam::apply_size_table() {
    // Notes that the table was consulted, even if no controller was found. StartRecording checks
    // it because it can be called before Start has run.
    size_applied_ = true;
    ExportController* state = ExportController::instance.get();
    if (!state) {
        return;
    }
    if (auto size = recording_size(state->CurrentSize, state->VideoQuality)) {
        videoWidth = size->width;
        videoHeight = size->height;
    }
}

void ReplayCam::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
    // A recording cut short by the scene going away is not the export the user asked for: the
    // host does not get it and no file of it stays in the data folder.
    scene_ending_ = true;
    // scene_ending_ is raised first, so a completion delivered during the release is only logged
    // and never reaches the host.
    release_recording();
}

void ReplayCam::Update() {
    ShowToast* toast = ShowToast::instance.get();
    ExportController* state = ExportController::instance.get();
    // Only a photo slideshow repeats its trimmed song here; a fast transition is left out.
    if (!isSoundPlaying || !toast || !toast->isPhotoSlideshow ||
        (state && state->_IsFastTransition)) {
        return;
    }
    // With a trim from 10 to 25 seconds the count begins at 10, grows by frame time and jumps back
    // to 10 on reaching 25. It is counted apart from the player's own position.
    if (CurrentSoundTime >= toast->AudioendTime) {
        play_and_jump();
    } else {
        CurrentSoundTime += engine().time().delta_time;
    }
}

// ---- recording -----------------------------------------------------------------------------

Camera* ReplayCam::main_camera() const {
    // The linked camera wins, then the one on this object, then the one found by name; null makes
    // StartRecording give the export up.
    if (ExportSceneLink::current && ExportSceneLink::current->main_camera) {
        if (Camera* linked = ExportSceneLink::current->main_camera()) {
            return linked;
        }
    }
    if (Camera* own = get_component<Camera>()) {
        return own;
    }
    // Else the camera on the scene object named "Main Camera".
    if (GameObject* named = engine().find_object("Main Camera")) {
        if (Camera* camera = named->get_component<Camera>()) {
            return camera;
        }
    }
    return nullptr;
}

void ReplayCam::call_host(const std::string& method, const std::vector<std::string>& texts) {
    // A failed host call is logged and goes no further, so the caller carries on as if it had been
    // made.
    try {
        AndroidHost::Call(method, texts);
    } catch (const std::exception& failure) {
        log("Host call " + method + " failed: " + failure.what());
    }
}

NameReservation ReplayCam::make_file_name(const std::filesystem::path& folder) {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    std::string name = file_name_for(local);
    // The finished video ends in the host's camera-roll folder: a name taken there is taken.
    std::vector<std::filesystem::path> folders{folder};
    // An empty answer means the folder is unknown, and the name is then checked against our own
    // folder alone.
    if (std::string gallery = camera_roll_folder(); !gallery.empty()) {
        folders.emplace_back(gallery);
    }
    return NameReservation(folders, name);
}

std::string ReplayCam::camera_roll_folder() {
    try {
        return AndroidHost::CallForText(Capture::capturing_class, "getDirectoryDCIM");
    } catch (const std::exception&) {
        return {};  // without the host only our own folder is known
    }
}

void ReplayCam::StartRecording(const std::string& AudioPath, const std::string&) {
    // A second start leaves the running recording and its file name as they are.
    if (IsRecording) {
        log("Recording already running: " + CurrentFileName);
        return;
    }
    if (!size_applied_) {
        apply_size_table();
    }
    if (ExportSceneLink::current && ExportSceneLink::current->hide_loading_panel) {
        ExportSceneLink::current->hide_loading_panel();
    } else if (GameObject* panel = engine().find_object("_LoadingPanel")) {
        panel->set_active(false);
    }
    // Raised before the steps that can fail; fail_export lowers it again on each of those ways
    // out.
    IsRecording = true;

    std::filesystem::path folder = persistent_data_folder();
    std::error_code made;
    // The error_code form keeps a failure from throwing here, outside the try block.
    std::filesystem::create_directories(folder, made);
    try {
        file_name_ = make_file_name(folder);
    } catch (const std::exception& failure) {
        log(std::string("Failed to start recording: ") + failure.what());
        fail_export();
        return;
    }
    // Read back from the reservation, since a taken name may have been changed.
    CurrentFileName = file_name_.file_name();
    ShowToast* toast = ShowToast::instance.get();
    ExportController* state = ExportController::instance.get();
    // These three values go to the host with prepareSongForCreateVideo; they are not used when the
    // song is recorded into the file. Without a toast or a controller they fall back to an empty
    // path, "0" and a length of zero.
    std::string song_path = toast ? toast->AudioPath : std::string();
    std::string from_storage = toast ? toast->SDCardorDefalt : std::string("0");
    std::string length = std::to_string(state ? state->TotalVideoLength : 0.0f);
    if (state && state->_IsFastTransition) {
        // A fast transition's song is the one it names, from the device, for the animation.
        song_path = AudioPath;
        from_storage = "1";
        length = std::to_string(state->VideoLenght);
    }

    // In this mode no CameraRecording is made and the part handles stay empty, which is why
    // pausing and stopping test the flag first.
    if (IswRecordableInOldPlugin) {
        Capture* capture = Capture::instance.get();
        if (capture) {
            capture->StartCapturing(videoWidth, videoHeight, CurrentFileName, folder.string());
        }
        if (!capture || !capture->isRunning) {
            // Without frames there would be no file, and the host would never answer.
            log(std::string("Failed to start recording: ") +
                (capture ? "the host capturer did not start" : "no capturer in the scene"));
            fail_export();
            return;
        }
        call_host("prepareSongForCreateVideo",
                  {song_path, folder.string(), CurrentFileName, from_storage, length});
        start_song();
        return;
    }

    SceneRenderer* renderer = engine().service<SceneRenderer>();
    Camera* camera = main_camera();
    if (!renderer || !camera) {
        log(std::string("Failed to start recording: ") +
            (renderer ? "the scene has no main camera" : "no renderer to record from"));
        fail_export();
        return;
    }
    Mp4RecorderSettings settings;
    settings.width = videoWidth;
    settings.height = videoHeight;
    settings.frame_rate = frame_rate;
    settings.key_frame_interval_seconds = key_frame_interval;
    int quality = state ? state->VideoQuality : 0;
    // Either a gyroscope or shader level 31 is enough for the lower rate: at quality 720 that is
    // 2502895 instead of 5909760.
    settings.bit_rate = bit_rate(quality, device_has_gyroscope || device_shader_level >= 31);
    if (recordMicrophone) {
        // The encoder has to match the format the sound system delivers. When the song is not
        // recorded, the audio settings stay at their defaults.
        if (AudioSystem* sound = engine().service<AudioSystem>()) {
            settings.audio_sample_rate = sound->format().sample_rate;
            settings.channel_count = sound->format().channels;
        }
    }
    settings.output_path = (folder / CurrentFileName).string();
    settings.log = [](const std::string& line) { log(line); };
    // The callback holds a Ref instead of a bare pointer, so a completion arriving after this
    // component has gone finds null and only logs a failure.
    auto recording = std::make_shared<CameraRecording>(
        engine(), *renderer, settings, std::vector<Ref<Camera>>{Ref<Camera>(camera)},
        [self = Ref<ReplayCam>(this)](const RecordingResult& result) {
            if (ReplayCam* recorder = self.get()) {
                recorder->on_recording_complete(result);
            } else if (!result.success) {
                log("Failed to record video: " + result.error);
            }
        });
    // Each handle shares ownership of the same recording, so it ends only when the last of them is
    // cleared. StopRecording and release_recording therefore have to empty them all.
    videoRecorder.recording = recording;
    Clock = {recording, false};
    cameraInput.recording = recording;
    // The clip is chosen and started before the player is attached as the sample source.
    start_song();
    if (recordMicrophone) {
        if (AudioSource* source = microphoneSource.get()) {
            recording->attach_audio(*source);
            audioInput.recording = recording;
        }
    } else {
        call_host("prepareSongForCreateVideo",
                  {song_path, folder.string(), CurrentFileName, from_storage, length});
    }
}

void ReplayCam::start_song() {
    AudioSource* source = microphoneSource.get();
    if (!source) {
        log("Failed to start the song: the recorder has no audio player");
        return;
    }
    ShowToast* toast = ShowToast::instance.get();
    if (toast && toast->isPhotoSlideshow) {
        // The slideshow's song as the preview decoded it; its trimmed segment repeats.
        if (auto* song = dynamic_cast<AudioClip*>(toast->FinalAudioClip.get())) {
            source->clip = song;
        }
        source->set_time_samples(0);
        // Looping covers a clip that runs out before the trim's end; the jump back to the trim's
        // start comes from Update.
        source->loop = true;
        source->mute = false;
        play_and_jump();
        return;
    }
    if (ExportSceneLink::current && ExportSceneLink::current->song_clip) {
        // A null clip from the link leaves the player's own clip in place.
        if (AudioClip* clip = ExportSceneLink::current->song_clip()) {
            source->clip = clip;
        }
    }
    source->set_time_samples(0);
    // Must not loop: CaptureController takes the end of playback as the end of the export.
    source->loop = false;
    source->Play();
    source->mute = false;
}

void ReplayCam::play_and_jump() {
    AudioSource* source = microphoneSource.get();
    ShowToast* toast = ShowToast::instance.get();
    if (!source || !toast) {
        return;
    }
    source->Play();
    source->set_time(toast->AudiostartTime);
    // Starts the watch in Update, with the count set to the same position as the player.
    isSoundPlaying = true;
    CurrentSoundTime = toast->AudiostartTime;
}

void ReplayCam::StopRecording(const std::string&, const std::string&, const std::string&) {
    // Makes a repeated stop harmless, as well as one that comes after a failure has lowered the
    // flag.
    if (!IsRecording) {
        return;
    }
    IsRecording = false;
    if (IswRecordableInOldPlugin) {
        // The song player is not stopped in this mode; Capture hands the song and the file name
        // over by itself.
        if (Capture* capture = Capture::instance.get()) {
            capture->StopCapturing();
        }
        return;
    }
    try {
        // This local reference keeps the recording alive while the handles are emptied. The
        // completion then runs at the final reset, when the members no longer point to it.
        std::shared_ptr<CameraRecording> recording = videoRecorder.recording;
        if (audioInput) {
            audioInput = {};
            if (recording) {
                // The audio input is closed before the player stops, so the recording is no longer
                // taking samples from it by then.
                recording->finish_audio();
            }
        }
        if (AudioSource* source = microphoneSource.get()) {
            source->Stop();
        }
        cameraInput = {};
        Clock = {};
        videoRecorder = {};
        // Disposing finishes the file and delivers the completion (OnReplay) before it returns.
        recording.reset();
    } catch (const std::exception& failure) {
        log(std::string("Failed to stop recording: ") + failure.what());
    }
}

void ReplayCam::PauseRecording(const std::string&) {
    // The host capturer is not paused from here; only a CameraRecording is.
    if (!IsRecording || IswRecordableInOldPlugin || !videoRecorder) {
        return;
    }
    Clock.paused = true;
    // An empty cameraInput doubles as the mark of a paused recording, so a second pause does not
    // call pause() again. The handle in videoRecorder keeps the recording alive meanwhile.
    if (cameraInput) {
        cameraInput = {};
        videoRecorder.recording->pause();
    }
}

void ReplayCam::ResumeRecording(const std::string&) {
    if (!IsRecording || IswRecordableInOldPlugin || !videoRecorder) {
        return;
    }
    Clock.paused = false;
    // Resumes only what PauseRecording stopped; with the camera input still present there is
    // nothing to do.
    if (!cameraInput) {
        cameraInput.recording = videoRecorder.recording;
        videoRecorder.recording->resume();
    }
}

void ReplayCam::OnApplicationFocus(bool hasFocus) {
    // Losing focus only sets the flag. OnApplicationPause does the pausing, and regained focus
    // does the resuming.
    if (!hasFocus) {
        isPaused = true;
    } else {
        isPaused = false;
        ResumeRecording("");
    }
}

void ReplayCam::OnApplicationPause(bool pauseStatus) {
    if (pauseStatus) {
        isPaused = true;
        PauseRecording("");
    } else {
        isPaused = false;
    }
}

void ReplayCam::on_recording_complete(const RecordingResult& result) {
    if (scene_ending_) {
        log("Recording ended with its scene: " + (result.success ? result.path : result.error));
        return;
    }
    if (result.success) {
        OnReplay(result.path);
        return;
    }
    log("Failed to record video: " + result.error);
    // Lowered before the song stops, because CaptureController may take the silence for the end of
    // the export and call StopRecording, which then returns at once.
    IsRecording = false;
    if (AudioSource* source = microphoneSource.get()) {
        source->Stop();
    }
    fail_export();
}

void ReplayCam::OnReplay(const std::string&) {
    std::string folder = persistent_data_folder().string();
    ShowToast* toast = ShowToast::instance.get();
    if (toast) {
        // Awake emptied this field, so a name in it means that this export's file is on its way to
        // the host.
        toast->videoOutputPath = CurrentFileName;
        // The host finishes the video into its camera-roll folder; the gallery is told the
        // full path there, as in the capturer's mode.
        std::string gallery = camera_roll_folder();
        toast->videoDir = gallery.empty() ? folder : gallery;
    }
    // With the song already in the file the host needs only the folder and the name; otherwise it
    // also gets the song's path and where that comes from.
    if (recordMicrophone) {
        call_host("WithAudiocreateVideo", {folder, CurrentFileName});
    } else {
        call_host("createVideo", {toast ? toast->AudioPath : std::string(), folder, CurrentFileName,
                                  toast ? toast->SDCardorDefalt : "0"});
    }
}

void ReplayCam::release_recording() {
    // Moved out first, so the member is already empty if ending the recording calls back into this
    // object.
    std::shared_ptr<CameraRecording> recording = std::move(videoRecorder.recording);
    videoRecorder = {};
    Clock = {};
    cameraInput = {};
    audioInput = {};
    if (recording && !recording->finished()) {
        recording->abandon();  // still recording: never stopped, so never the user's video
    }
    recording.reset();
    // The name is given back last, once this object no longer holds the recording that writes to
    // it.
    file_name_.release();
}

void ReplayCam::fail_export() {
    // The recording cannot be made: nothing reaches the host, the export is given up and the
    // user is back in the preview with the work as it was.
    IsRecording = false;
    // The component is passed as a parameter because the coroutine outlives this temporary lambda:
    // a parameter is kept in the coroutine's frame, while a capture would be gone after the first
    // suspension.
    start_task("ExportFailed", [](ReplayCam& self) -> Task {
        // fail_export can be called from inside the recording's own completion callback. Waiting a
        // frame lets that callback return before release_recording drops the recording.
        co_await next_frame();
        self.release_recording();
        if (ShowToast* toast = ShowToast::instance.get()) {
            toast->EndFailedExport();
        } else {
            self.engine().load_scene("_PreviewScreen");
        }
    }(*this));
}

}  // namespace tavo
