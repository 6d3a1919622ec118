/*
 * Runs the song from choice to playback, and the return from an export. A song picked on the
 * device goes from GetSelectedMusicPath through LoadMySound, which parses and records it, to the
 * load_song task, which reads the clip, hands it to LoadedSong to own and restarts the preview. A
 * template's own song enters through use_template_song and needs no loading here. Both paths write
 * the span to the ExportController record, which PlaySound and the end watch in Update read.
 * AddAudioLoding takes the host's answer to an export and either returns to the preview scene or
 * gives the export up.
 */
#include "audiosync/select_music.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/android_host.hpp"
#include "app/export_controller.hpp"
#include "app/memory_optimize.hpp"
#include "app/peer_finder.hpp"
#include "app/show_toast.hpp"
#include "app/single_instance.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/core/game_object.hpp"
#include "platform/files/data_folder.hpp"
#include "platform/loading/file_requests.hpp"
#include "template/loader_peers.hpp"
#include "template/payload_forms.hpp"
#include "template/template_loader.hpp"

namespace tavo {

// The folders below reach the song through `LoaderSong`.
const PeerOf<LoaderSong, SelectMusic> song_peer;

namespace {

void host_call(const std::string& method, const std::string& text) {
    try {
        AndroidHost::Call(method, {text});
    } catch (const std::exception&) {
        // Host calls around song loads are best effort.
    }
}

void show_loading_panel(bool shown) {
    if (PreviewEditor* controller = find_peer<PreviewEditor>()) {
        if (GameObject* panel = controller->part(PreviewPart::loading_panel).get()) {
            panel->set_active(shown);
        }
    }
}

// The part of a timed song that the preview, the seek bar and the export play: only it is
// decoded. Times that make no span keep the whole song, as before they were applied.
audio::AudioSpan played_span(bool timed, const ExportController* state) {
    // An empty span asks for the whole song. It is returned for an untimed song, for times that
    // are not finite, and for an end at or before the start, such as 20 to 20.
    if (!timed || !state || !std::isfinite(state->startTime) || !std::isfinite(state->endTime) ||
        state->endTime <= state->startTime) {
        return {};
    }
    // A negative start is raised to 0, so -2 to 15 becomes 0 to 15.
    return {std::max(0.0, static_cast<double>(state->startTime)),
            static_cast<double>(state->endTime)};
}

std::string decimal_text(float value) {
    char digits[32];
    // to_chars writes the shortest text that reads back as the same float, with a point whatever
    // the locale: 183.5 gives "183.5". It adds no terminating zero, so the string is built from
    // the range up to end.
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    return error == std::errc() ? std::string(digits, end) : std::to_string(value);
}

}  // namespace

void SelectMusic::describe(Describer<SelectMusic>& d) {
    using S = SelectMusic;
    d.TAVO_FIELD(_myClip, "the current song clip")
        .TAVO_FIELD(_myClipDefault,
                    "the scene's default song, back when the user leaves a template")
        .TAVO_FIELD(_AudioSource, "the preview's song player")
        .TAVO_FIELD(isSoundPlaying, "the watch for the song's end time runs")
        .TAVO_FIELD(CurrentSoundTime,
                    "the song's position, counted in frame time from the trim's start, seconds")
        .TAVO_FIELD(_ClipLength, "length of the trimmed song, seconds")
        .TAVO_FIELD(isSoundLoaded, "a chosen song has loaded (the loaders wait for it)")
        .TAVO_FIELD(n_StartTime, "kept for scenes; nothing reads it")
        .TAVO_FIELD(n_EndTime, "kept for scenes; nothing reads it")
        .TAVO_FIELD(TimeFound, "the last song payload carried start and end times")
        .method("GetSelectedMusicPath", &S::GetSelectedMusicPath,
                "replaces the song and starts the preview over on it",
                "path or path?start?end (seconds)");
}

void SelectMusic::Awake() {
    instance = this;
    // Covers the song set in the scene; loading another song or taking a template's song replaces
    // this length.
    _ClipLength = _myClip ? _myClip->length() : 0;
}

void SelectMusic::Start() {
    ExportController* state = ExportController::instance.get();
    AudioSource* player = _AudioSource.get();
    if (!state) {
        return;
    }
    // Until another song is chosen, the span is the whole clip in the player. With no clip the end
    // is 0, and the watch stops on its first Update.
    state->startTime = 0;
    state->endTime = player && player->clip ? player->clip->length() : 0;
    if (player) {
        player->set_time(0);
    }
    isSoundPlaying = true;
    state->_CurrentAudioClip = Ref<Object>(_myClip.get());
    state->TotalVideoLength = _myClip ? _myClip->length() : 0;
    state->AudioPath.clear();
}

void SelectMusic::Update() {
    // The end-time watch: a trimmed song plays once, counted in frame time.
    if (!isSoundPlaying) {
        return;
    }
    ExportController* state = ExportController::instance.get();
    if (!state) {
        return;
    }
    // Both sides are positions in seconds in the song, not time since playback began, so PlaySound
    // has to start the count at startTime.
    if (CurrentSoundTime >= state->endTime) {
        if (AudioSource* player = _AudioSource.get()) {
            player->Stop();
        }
        isSoundPlaying = false;
    } else {
        CurrentSoundTime += engine().time().delta_time;
    }
}

void SelectMusic::GetSelectedMusicPath(const std::string& musicPath) {
    // The panel, the halted seek bar and the disabled footer hold the preview still while the song
    // loads. LoadMySound undoes the panel and footer when it refuses the payload; otherwise
    // load_song does so when it ends.
    show_loading_panel(true);
    if (PreviewSeekbar* bar = find_peer<PreviewSeekbar>()) {
        bar->set_counting(false);
    }
    host_call("DisableFooter", "");
    LoadMySound(musicPath, true);
}

bool SelectMusic::LoadMySound(const std::string& _Path, bool isSoundPlayable) {
    std::string error;
    std::optional<SongRequest> song = parse_song_request(_Path, &error);
    if (!song) {
        // Two parts, or times that are not numbers: refused, and the panel goes again.
        log("Song Payload Refused === " + error);
        show_loading_panel(false);
        host_call("EnableFooter", "");
        return false;
    }
    ExportController* state = ExportController::instance.get();
    // TimeFound and the times are set before the task starts, because load_song reads them to
    // choose the part to decode.
    TimeFound = song->timed;
    if (TimeFound && state) {
        state->startTime = song->start;
        state->endTime = song->end;
        // A payload of "path?12.5?40" gives a length of 27.5. An untimed song has to wait for
        // load_song, since its end is the clip's own length.
        _ClipLength = state->endTime - state->startTime;
    }
    if (ShowToast* toast = ShowToast::instance.get()) {
        // "1" marks a song from the device, which makes uses_template_song() return false.
        toast->SDCardorDefalt = "1";
        toast->AudioPath = song->path;
    }
    if (TimeFound) {
        if (TemplateLoader* loader = TemplateLoader::instance.get()) {
            UserData copy = loader->_UserData;
            copy.SongPath = song->path;
            // The user data keeps the times as the text that came in, so they are not rounded by a
            // trip through float.
            copy.AudioStartTime = song->start_text;
            copy.AudioEndTime = song->end_text;
            loader->_UserData = copy;
        }
    }
    start_task("LoadSound", load_song(song->path, isSoundPlayable));
    return true;
}

Task SelectMusic::load_song(std::string path, bool playable) {
    // The old song is paused while the new one is read, which can take many frames.
    if (AudioSource* player = _AudioSource.get()) {
        player->Pause();
    }
    ExportController* state = ExportController::instance.get();
    LocalFileRequest request =
        request_sound(engine(), "file://" + path, played_span(TimeFound, state));
    auto loaded = [request] { return request.done(); };
    co_await wait_until(loaded);
    // Fetched again because frames have passed since the task began and the earlier pointer may no
    // longer hold.
    state = ExportController::instance.get();
    try {
        std::unique_ptr<AudioClip> clip = clip_from(request);
        // A failed read is turned into an exception, so it shares the one handler below with
        // failures in the steps that follow.
        if (!clip) {
            throw std::runtime_error(request.error());
        }
        // replace() destroys the song loaded before, so the player is pointed at the new clip
        // straight after, with no wait in between.
        AudioClip* song = LoadedSong::of(engine()).replace(std::move(clip));
        _myClip = song;
        _AudioSource->clip = song;
        // Only now is the length known. An untimed song of 183.5 seconds is recorded as "0" to
        // "183.5" in the user data and as 0 to 183.5 in the state record.
        if (!TimeFound && state) {
            if (TemplateLoader* loader = TemplateLoader::instance.get()) {
                UserData copy = loader->_UserData;
                copy.SongPath = path;
                copy.AudioStartTime = "0";
                copy.AudioEndTime = decimal_text(_myClip->length());
                loader->_UserData = copy;
            }
            state->startTime = 0;
            state->endTime = _myClip->length();
            _ClipLength = state->endTime - state->startTime;
        }
        if (playable && state) {
            // With a video selected, the replay restarts the preview; otherwise the song and the
            // seek bar are started here, the bar running for the length of the span.
            if (state->IsSelectedVideo) {
                peer<PreviewEditor>().OnReplayClick();
            } else {
                PlaySound();
                if (PreviewSeekbar* bar = find_peer<PreviewSeekbar>()) {
                    bar->StartSeekBaars(state->endTime - state->startTime);
                }
            }
            show_loading_panel(false);
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Load Sound === ") + failure.what());
        // refuse() leaves the clip that LoadedSong owns in place, so the player's clip stays
        // valid. The reason is kept under this path for the export to look up.
        LoadedSong::of(engine()).refuse(path, failure.what());
        // The chosen song is not there to export; the player keeps playing what it had.
        _myClip.reset();
        // The panel would otherwise stay up for ever over a preview that goes on.
        show_loading_panel(false);
    }
    // This runs after a failure too: the clip is then null and the total length 0, while AudioPath
    // still names the refused song, the key under which LoadedSong holds the reason.
    if (state) {
        state->_CurrentAudioClip = Ref<Object>(_myClip.get());
        state->AudioPath = path;
        state->TotalVideoLength = _myClip ? _myClip->length() : 0;
        if (state->_IsMultiTransaction) {
            if (TemplateLoader* loader = TemplateLoader::instance.get()) {
                loader->RestartTransactionInPrafab();
            }
        }
    }
    host_call("EnableFooter", "");
    // Set after a failure as well, so loaders that wait for the flag go on instead of waiting
    // without end.
    isSoundLoaded = true;
    MemoryOptimize::CleanMomory();
}

void SelectMusic::PlaySound() {
    try {
        AudioSource& player = *_AudioSource;
        ExportController& state = *ExportController::instance;
        player.Stop();
        player.game_object().set_active(true);
        player.set_time(state.startTime);
        player.Play();
        player.set_time(state.startTime);
        isSoundPlaying = true;
        // With a span of 10 to 25 the count starts at 10, and the watch stops the player after 15
        // seconds.
        CurrentSoundTime = state.startTime;
    } catch (const std::exception&) {
        // Any failure ends it silently.
    }
}

bool SelectMusic::uses_template_song() const {
    ShowToast* toast = ShowToast::instance.get();
    // Without a ShowToast there is no record of a device song, so the template's song is used.
    return !(toast && toast->SDCardorDefalt == "1");
}

void SelectMusic::use_template_song(AudioClip& clip, bool restart, std::optional<float> start,
                                    std::optional<float> end) {
    _myClip = &clip;
    if (AudioSource* player = _AudioSource.get()) {
        player->clip = &clip;
    }
    ExportController* state = ExportController::instance.get();
    if (!state) {
        return;
    }
    const float length = clip.length();
    const float from = start.value_or(0);
    // The end is cut to the clip. For a clip of 30 seconds, 5 to 40 becomes 5 to 30; a start of 35
    // lies outside, so the whole 0 to 30 is played; an end of 12 alone gives 0 to 12.
    const float to = std::min(end.value_or(length), length);
    const bool inside = from >= 0 && from < to;
    state->startTime = inside ? from : 0;
    state->endTime = inside ? to : length;
    _ClipLength = state->endTime;
    state->TotalVideoLength = clip.length();
    state->_CurrentAudioClip = Ref<Object>(&clip);
    // The clip and span are recorded by now, so a caller that does not want a restart still leaves
    // the record ready for a later PlaySound.
    if (!restart) {
        return;
    }
    if (state->IsSelectedVideo) {
        if (PreviewEditor* controller = find_peer<PreviewEditor>()) {
            controller->OnReplayClick();
        }
        // The replay stands in for the song, seek bar and transition steps below, so they are
        // skipped.
        return;
    }
    PlaySound();
    if (PreviewSeekbar* bar = find_peer<PreviewSeekbar>()) {
        bar->StartSeekBaars(state->endTime - state->startTime);
    }
    if (state->_IsMultiTransaction) {
        if (TemplateLoader* loader = TemplateLoader::instance.get()) {
            loader->RestartTransactionInPrafab();
        }
    }
}

void AddAudioLoding::describe(Describer<AddAudioLoding>& d) {
    d.method("addAudioSuccess", &AddAudioLoding::addAudioSuccess,
             "the host stored the exported video: back to the preview, which then calls LoadVideo",
             "the stored video's path")
        .method("addAudioFail", &AddAudioLoding::addAudioFail,
                "the host could not finish the exported video: the export ends without one",
                "the reason");
}

void AddAudioLoding::Awake() {
    // A second copy is destroyed at once, so host messages have one receiver.
    claim_single_instance(instance, *this, Duplicate::destroyed_at_once);
}

void AddAudioLoding::OnDestroy() {
    release_single_instance(instance, *this);
}

void AddAudioLoding::addAudioSuccess(const std::string&) {
    // The work is a task because it waits between its steps; this call returns to the host
    // straight away.
    start_task("AddAudioSuccess", return_to_preview());
}

void AddAudioLoding::addAudioFail(const std::string&) {
    ExportController* state = ExportController::instance.get();
    ShowToast* toast = ShowToast::instance.get();
    // The host's answer counts only while an export is running and has named its output, so a late
    // or repeated failure message does nothing.
    if (!state || !state->IsExport || !toast || toast->videoOutputPath.empty()) {
        return;  // no export waits for the host
    }
    start_task("AddAudioFail", give_up_export());
}

Task AddAudioLoding::give_up_export() {
    // The host could not finish the video (its song cannot be read, say): the raw recording
    // leaves the data folder, where it would pass for a finished video, and the export ends.
    co_await next_frame();
    ShowToast* toast = ShowToast::instance.get();
    if (!toast) {
        co_return;
    }
    const std::filesystem::path name = toast->videoOutputPath;
    DataFolder* data = engine().service<DataFolder>();
    // Only a bare file name is removed: "clip.mp4" equals its own filename(), while "a/clip.mp4"
    // does not and is left alone.
    if (data && !name.empty() && name == name.filename()) {
        std::error_code ignored;
        // The error_code form does not throw when the file is missing or locked, so
        // EndFailedExport is still reached.
        std::filesystem::remove(data->root() / name, ignored);
    }
    log("Export given up: the host could not finish " + name.string());
    toast->EndFailedExport();
}

Task AddAudioLoding::return_to_preview() {
    co_await wait_seconds(0.5);
    ShowToast* toast = ShowToast::instance.get();
    ExportController* state = ExportController::instance.get();
    if (toast) {
        // The folder and the file name, with one separator between them.
        std::string folder = toast->videoDir;
        if (!folder.empty() && folder.back() != '/') {
            folder += '/';
        }
        host_call("RefressGellary", folder + toast->videoOutputPath);
        toast->AudioPath.clear();
        // "0" makes uses_template_song() true again, so the device song chosen for this export
        // does not carry over.
        toast->SDCardorDefalt = "0";
    }
    if (state) {
        // The slideshow flag has to be read before it is cleared below: after a slideshow the
        // watermark setting is kept, otherwise it is reset.
        if (!(toast && toast->isPhotoSlideshow)) {
            state->IsRemoveWaterMark = false;
        }
        if (toast) {
            toast->isPhotoSlideshow = false;
        }
        state->IsExport = false;
        state->IsSelectedVideo = false;
        try {
            // The cast gives null when no bundle is held or it is not an AssetArchive, and the
            // close is skipped. An exception from closing must not stop the return to the preview.
            if (auto* archive =
                    dynamic_cast<AssetArchive*>(state->_currentParticleAssetBundle.get())) {
                archive->close(ArchiveClose::destroy_objects);
            }
        } catch (const std::exception&) {
        }
    }
    co_await wait_seconds(0.5);
    if (toast) {
        // Set before the scene load is requested, so the flag is in place when the preview scene
        // starts.
        toast->isGotoPlayer = true;
    }
    engine().load_scene_async("_PreviewScreen");
}

LoadedSong& LoadedSong::of(Engine& engine) {
    return engine.service_or_make<LoadedSong>();
}

}  // namespace tavo
