/*
 * Builds a fast transition for the preview in stages: song, photos, then the scene from its
 * archive. TransitionData starts the song and photo tasks together; photo_sequence waits for
 * isSoundLoaded, takes the photos in order and calls ChangeTransition, whose load_transition task
 * builds the scene and starts the replay. ChangeSound, ChangeImages and ChangeTransition enter
 * this chain at their own stage and reuse the rest. The three loading tasks are stopped by name
 * before a new one starts, so two loads of a kind never overlap. Results the export needs are also
 * written to ExportController.
 */
#include "fasttransition/transition_loader.hpp"

#include <deque>

#include "app/android_host.hpp"
#include "app/export_controller.hpp"
#include "app/memory_optimize.hpp"
#include "app/named_peer.hpp"
#include "audiosync/select_music.hpp"
#include "fasttransition/song_loop.hpp"
#include "fasttransition/transition_scene.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/loading/file_requests.hpp"
#include "template/payload_forms.hpp"
#include "template/projector.hpp"
#include "template/set_resolution.hpp"
#include "template/template_loader.hpp"
#include "template/user_photos.hpp"

namespace tavo {

namespace {

// Photos are decoded no larger than the largest fast-transition video shows them (720 x 1280).
constexpr int largest_photo_width = 720;
constexpr int largest_photo_height = 1280;
// Photos being decoded at once while the sequence takes them: enough to keep the loader's
// workers busy, few enough that decoded photos do not pile up.
constexpr std::size_t photos_ahead = 4;

void host_call(const std::string& method) {
    try {
        AndroidHost::Call(method, {""});
    } catch (const std::exception&) {
        // Host calls that fail are ignored.
    }
}

void set_active(GameObject* object, bool active) {
    if (object) {
        object->set_active(active);
    }
}

// Searches depth first, starting with the object itself, and returns the first match; if two
// objects share a name, the one earlier in the tree wins.
GameObject* named_in(GameObject& object, const std::string& name) {
    if (object.name() == name) {
        return &object;
    }
    for (const auto& child : object.children()) {
        if (GameObject* found = named_in(*child, name)) {
            return found;
        }
    }
    return nullptr;
}

// A scene object that a component of a higher folder holds in a stored field, found through
// its type name and the object's name (shown or hidden) in the active scene.
GameObject* peer_object(std::string_view type, std::string_view field) {
    // The field is read as text holding the object's name, which is then searched for under each
    // root. A missing field, a value that is not text or no active scene gives null, which
    // set_active and set_size accept, so callers need no check of their own.
    std::optional<Json> name = NamedPeer(type).get(field);
    Engine* running = Engine::current();
    Scene* scene = running ? running->active_scene() : nullptr;
    if (!scene || !name || !name->is_string()) {
        return nullptr;
    }
    for (const auto& root : scene->roots()) {
        if (GameObject* found = named_in(*root, name->get<std::string>())) {
            return found;
        }
    }
    return nullptr;
}

// Looked up afresh on each call, so no reference to the panel is held between scenes.
GameObject* loading_panel() {
    return peer_object("SettingController", "_MyLoadingPanel");
}

void show_loading_panel(bool shown) {
    set_active(loading_panel(), shown);
}

void set_size(GameObject* object, float width, float height) {
    if (object) {
        object->rect.size_delta = {width, height};
    }
}

}  // namespace

// One holder per engine, made on first use. It owns the song's clip, which the player, _myClip and
// ExportController only refer to.
FastTransitionSong& FastTransitionSong::of(Engine& engine) {
    return engine.service_or_make<FastTransitionSong>();
}

void transitionData::describe(Describer<transitionData>& d) {
    d.TAVO_FIELD(Images, "photo file paths, in the order shown")
        .TAVO_FIELD(TransitionPath, "file path of the fast transition's archive")
        .TAVO_FIELD(TransitionPrefabName, "the fast transition's scene name inside that archive")
        .TAVO_FIELD(Size, "size code: \"0\" 9:16, \"1\" 4:5, \"2\" 1:1")
        .TAVO_FIELD(SoundData, "the song: \"path\" or \"path?start?end\", seconds");
}

void TransitionLoader::describe(Describer<TransitionLoader>& d) {
    using T = TransitionLoader;
    d.TAVO_FIELD(TransitionParent, "parent of the fast transition's scene")
        .TAVO_FIELD(CurrentFastTransition, "the fast transition's scene now built")
        .TAVO_FIELD(FastTransitionData, "the host's last fast-transition description")
        .TAVO_FIELD(_CurrentTemplateData, "the template record of the fast transition's scene")
        .TAVO_FIELD(_FastTransitionAudio, "the fast transition's song player")
        .TAVO_FIELD(isFastTransitionLoading, "a fast transition is loading")
        .TAVO_FIELD(isSoundLoaded, "the fast transition's song has loaded")
        .TAVO_FIELD(_myClip, "the fast transition's song clip")
        .TAVO_FIELD(isSoundPlaying, "the watch for the song's end time runs")
        .TAVO_FIELD(CurrentSoundTime,
                    "the song's position, counted in frame time from the trim's start, seconds")
        .TAVO_FIELD(isFoundTiming, "the song payload carried start and end times")
        .TAVO_FIELD(StartAudioTime, "start of the song's trim, seconds")
        .TAVO_FIELD(EndAudioTime, "end of the song's trim, seconds")
        .TAVO_FIELD(ImageCounter, "photos of the batch read so far")
        .TAVO_FIELD(TotalNoOfImagePath, "photos in the batch")
        .TAVO_FIELD(AllImageLoadingDone, "every photo of the batch is read")
        .method("TransitionData", &T::TransitionData,
                "loads a fast transition: song, photos, then the transition scene",
                "Tavo.FastTransition.transitionData")
        .method("ChangeSound", &T::ChangeSound,
                "replaces the fast transition's song, keeping photos and transition",
                "path or path?start?end (seconds)")
        .method("ChangeImages", &T::ChangeImages,
                "replaces the fast transition's photos, keeping song and transition",
                "path?path?...")
        .method("ChangeTransition", &T::ChangeTransition,
                "replaces the transition scene, and the song when the text names one",
                "archive?scene[?song[?start?end]]")
        .method("LoadImageBack", &T::LoadImageBack, "reads one photo of the fast transition",
                "photo path")
        .method("PlaySound", &T::PlaySound, "restarts the fast transition's song from its start")
        .method("StopSound", &T::StopSound, "stops the fast transition's song")
        .method("DestroyFastTransition", &T::DestroyFastTransition,
                "removes the fast transition and closes its archive")
        .method("Starts", &T::Starts,
                "the development start-up with built-in photos (off on the phone)");
}

void TransitionLoader::Awake() {
    instance = this;
}

void TransitionLoader::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
}

void TransitionLoader::Starts() {
    if (runs_on_android) {
        return;
    }
    // The component is passed as a parameter, not captured: a coroutine keeps its parameters,
    // while captures would die with the temporary lambda at the end of this statement. The
    // reference is checked after the wait because the component may have been destroyed in those
    // two seconds.
    start_task("Starts", [](Ref<TransitionLoader> self) -> Task {
        co_await wait_real_seconds(2);
        if (TransitionLoader* loader = self.get()) {
            loader->TransitionData(write_record(loader->FastTransitionData));
        }
    }(this));
}

// The common end of a failed load: logs the reason, takes the loading panel down and gives the
// user the footer back. It stops no task and undoes no state, so callers return right after it.
void TransitionLoader::give_up(const std::string& reason) {
    log("Fast Transition Error === " + reason);
    show_loading_panel(false);
    host_call("EnableFooter");
}

// ---- a new fast transition ---------------------------------------------------------------

void TransitionLoader::TransitionData(const std::string& LoadTransitionData) {
    // The previous content is removed before the new text is parsed, so an unreadable description
    // leaves the preview empty. BackToHome is used when a TemplateLoader exists; otherwise only
    // the fast transition is cleared. A failure here does not stop the new load.
    try {
        if (TemplateLoader* loader = TemplateLoader::instance.get()) {
            loader->BackToHome("");
        } else {
            DestroyFastTransition();
        }
    } catch (const std::exception&) {
    }
    isSoundLoaded = false;
    std::string error;
    std::optional<transitionData> parsed = parse_record<transitionData>(LoadTransitionData, &error);
    if (!parsed) {
        give_up("the description is not readable: " + error);
        return;
    }
    if (parsed->Images.empty()) {
        give_up("the description names no photo");
        return;
    }
    // Replaced only after both checks, so a refused description leaves the last accepted one in
    // place.
    FastTransitionData = std::move(*parsed);
    ExportController* state = ExportController::instance.get();
    // load_transition later reads CurrentSize from here in preference to the record's own Size.
    if (state) {
        state->CurrentSize = FastTransitionData.Size;
        state->_IsFastTransition = true;
    }
    engine().set_time_scale(1);

    for (std::string_view field : {"VideoStory", "_VideoPositionBtnParent", "_SettingButton",
                                   "_LayerButton", "_FavouriteButton"}) {
        set_active(peer_object("SettingController", field), false);
    }
    if (TemplateLoader* loader = TemplateLoader::instance.get()) {
        set_active(loader->_VideoContainer.get(), false);
        set_active(loader->_SingleImageContainer.get(), false);
        set_active(loader->_MultipleImageContainer.get(), false);
    }
    SetResolution* layout = SetResolution::instance.get();
    if (layout) {
        layout->show_side_controls(false);
    }
    // The other music player's object is hidden and this component's player shown, so that only
    // the fast transition's song is heard.
    if (SelectMusic* music = SelectMusic::instance.get()) {
        if (AudioSource* player = music->_AudioSource.get()) {
            player->game_object().set_active(false);
        }
    }
    if (AudioSource* player = _FastTransitionAudio.get()) {
        player->game_object().set_active(true);
    }

    if (layout) {
        const float width = layout->control_canvas_size().x;
        const float height = layout->_myPreviewHeight;
        if (Projector* projector = Projector::instance.get()) {
            GameObject* insta = projector->PreviewProjector_720X900
                                    ? &projector->PreviewProjector_720X900->game_object()
                                    : nullptr;
            // Fits a 4:5 area into the preview. With width 1080 and height 1500, 80 percent of the
            // height is 1200, wider than the screen, so the area is 1080 x 1350. With height 1200
            // it is 960, which fits, so the area is 960 x 1200.
            if (height * 80 / 100 > width) {
                set_size(insta, width, width * 125 / 100);
            } else {
                set_size(insta, height * 80 / 100, height);
            }
            set_size(projector->PreviewProjector_720X720
                         ? &projector->PreviewProjector_720X720->game_object()
                         : nullptr,
                     width, width);
        }
        set_size(loading_panel(), width, layout->PortraitViewY);
    }

    // The song is loaded without playing, because the replay at the end of load_transition starts
    // it. LoadSound runs first: it clears isSoundLoaded, which the photo sequence then waits for.
    LoadSound(false);
    start_photo_sequence(true);
}

// ---- the song ----------------------------------------------------------------------------

void TransitionLoader::LoadSound(bool isPlayable) {
    // Reads the trim from SoundData and starts the load. `isPlayable` says whether the song should
    // start as soon as it is ready, which is wanted only when no transition load follows.
    isSoundLoaded = false;
    show_loading_panel(true);
    const std::string& payload = FastTransitionData.SoundData;
    std::string error;
    std::optional<SongRequest> song = parse_song_request(payload, &error);
    // Assumed untimed until a valid span is found. "a.mp3?10?25" sets the trim to 10 and 25;
    // "a.mp3?25?10" or a negative start is logged and the whole song is used.
    isFoundTiming = false;
    ExportController* state = ExportController::instance.get();
    if (!song) {
        // The path alone is taken: the whole song loops.
        log("Fast Transition Error === the song's times are not a span: " + error);
    } else if (song->timed && (song->start < 0 || song->end <= song->start)) {
        log("Fast Transition Error === the song's times are not a span: " + payload);
    } else if (song->timed) {
        isFoundTiming = true;
        StartAudioTime = song->start;
        EndAudioTime = song->end;
        if (state) {
            state->_FastTransitionAudioStartTime = StartAudioTime;
            state->_FastTransitionAudioEndTime = EndAudioTime;
        }
    }
    stop_task("LoadSound");
    // The path is split off separately from the parse above, so it is available even when the
    // times could not be read.
    start_task("LoadSound", song_task(split_fields(payload).front(), isPlayable));
}

Task TransitionLoader::song_task(std::string path, bool playable) {
    if (AudioSource* player = _FastTransitionAudio.get()) {
        player->Pause();
    }
    audio::AudioSpan span;
    // Without a valid trim the span keeps its default, so that times left over from an earlier
    // song are not applied.
    if (isFoundTiming) {
        span = {StartAudioTime, EndAudioTime};
    }
    LocalFileRequest request = request_sound(engine(), "file://" + path, span);
    // The condition holds its own copy of the request, so it stays valid for as long as the wait
    // does.
    auto loaded = [request] { return request.done(); };
    co_await wait_until(loaded);
    ExportController* state = ExportController::instance.get();
    try {
        std::unique_ptr<AudioClip> made = clip_from(request);
        if (!made) {
            throw std::runtime_error(request.error());
        }
        // The holder takes ownership of the new clip in place of the old one; the references set
        // below must all move to the new clip.
        AudioClip* clip = FastTransitionSong::of(engine()).replace(std::move(made));
        _myClip = clip;
        if (state) {
            state->_FastTransitionAudio = Ref<Object>(clip);
            state->_FastTransitionAudioPath = path;
        }
        _FastTransitionAudio->clip = clip;
        // Makes the end time usable for the loop. For a clip of 20 seconds, no trim gives 0 to 20,
        // and a trim of 10 to 25 becomes 10 to 20; without the cut the loop would wait through 5
        // silent seconds.
        if (!isFoundTiming) {
            StartAudioTime = 0;
            EndAudioTime = clip->length();
        } else if (EndAudioTime > clip->length()) {
            // The song ends before its span does: it loops over what there is.
            EndAudioTime = clip->length();
        }
        // Written again because the values LoadSound stored may have been corrected just above,
        // and an untimed song had none stored.
        if (state) {
            state->_FastTransitionAudioStartTime = StartAudioTime;
            state->_FastTransitionAudioEndTime = EndAudioTime;
        }
        if (playable) {
            show_loading_panel(false);
            // The preview controller's replay restarts song and animation together; PlaySound is
            // the fallback when that call is not answered.
            if (!NamedPeer("SettingController").call("OnReplayClick")) {
                PlaySound();
            }
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Load Sound === ") + failure.what());
        if (playable) {
            // The panel would otherwise stay up over a preview that goes on.
            show_loading_panel(false);
        }
    }
    host_call("EnableFooter");
    // Set after a failure too: photo_sequence waits for this flag, and a song that cannot be read
    // would otherwise hold back the photos and the transition for good.
    isSoundLoaded = true;
    MemoryOptimize::CleanMomory();
}

void TransitionLoader::PlaySound() {
    SongLoop(isSoundPlaying, CurrentSoundTime).play(_FastTransitionAudio, StartAudioTime);
}

void TransitionLoader::StopSound() {
    SongLoop::stop(_FastTransitionAudio);
}

void TransitionLoader::Update() {
    const auto step = static_cast<float>(engine().time().delta_time);
    // When the span has run out the playing flag is already cleared, and PlaySound raises it again
    // only if the player could be started; a missing player therefore ends the loop instead of
    // failing on each frame.
    if (SongLoop(isSoundPlaying, CurrentSoundTime).run_out(EndAudioTime, step)) {
        PlaySound();
    }
}

void TransitionLoader::ChangeSound(const std::string& SoundData) {
    // Stored first, because LoadSound reads it from the record and a later transition change that
    // names no song takes it from there as well.
    FastTransitionData.SoundData = SoundData;
    StopSound();
    LoadSound(true);
}

// ---- the photos --------------------------------------------------------------------------

void TransitionLoader::ChangeImages(const std::string& ImagesData) {
    std::vector<std::string> paths = parse_photo_list(ImagesData).paths;
    std::erase(paths, std::string());
    if (paths.empty()) {
        give_up("no photo to change to");
        return;
    }
    FastTransitionData.Images = std::move(paths);
    // The song is not loaded again, so the sequence does not wait for it. It still ends in
    // ChangeTransition, which rebuilds the scene with the new photos.
    start_photo_sequence(false);
}

// Unlike start_photo_sequence, this keeps the photos and the count. After a finished batch of 3,
// the extra photo raises the count to 4, the batch loop has nothing left to do, and the transition
// is rebuilt with four photos.
void TransitionLoader::LoadImageBack(const std::string& imgPath) {
    stop_task("PhotoSequence");
    start_task("PhotoSequence", photo_sequence(false, imgPath));
}

void TransitionLoader::start_photo_sequence(bool after_song, std::string first) {
    // The running sequence must be stopped before the count and the photo list are cleared, or it
    // could add one of its photos to the new batch.
    stop_task("PhotoSequence");
    ImageCounter = 0;
    AllImageLoadingDone = false;
    forget_photos();
    show_loading_panel(true);
    StopSound();
    start_task("PhotoSequence", photo_sequence(after_song, std::move(first)));
}

void TransitionLoader::forget_photos() {
    ExportController* state = ExportController::instance.get();
    if (!state) {
        return;
    }
    // The photo store is told exactly which sprites to remove, so the pointers are gathered before
    // the list that names them is cleared.
    std::vector<const Object*> old;
    for (const Ref<Object>& each : state->_FastTransitionUserImages) {
        old.push_back(each.get());
    }
    UserPhotos::of(engine()).remove(old);
    state->_FastTransitionUserImages.clear();
}

Task TransitionLoader::photo_sequence(bool after_song, std::string first) {
    // The photos are asked for a few ahead, from the start: the loader's workers decode them
    // side by side, and while the song loads, and they are taken in their order.
    struct Asked {
        std::size_t index;
        LocalFileRequest request;
    };
    std::deque<Asked> ahead;
    std::size_t asked = static_cast<std::size_t>(ImageCounter);
    // Keeps up to four requests waiting. With six photos, 0 to 3 are asked for at once, and 4 is
    // requested as soon as 0 is taken off the queue, while 0 may still be decoding. The captured
    // locals live in the coroutine's frame, so the references stay valid across waits.
    auto ask_ahead = [&] {
        const std::vector<std::string>& images = FastTransitionData.Images;
        while (ahead.size() < photos_ahead && asked < images.size()) {
            ahead.push_back({asked, request_photo(images[asked])});
            ++asked;
        }
    };
    ask_ahead();
    if (after_song) {
        // The wait also ends when the component is gone, so the condition never reads a destroyed
        // object.
        co_await wait_until(
            [self = Ref<TransitionLoader>(this)] { return !self || self->isSoundLoaded; });
    }
    if (!first.empty()) {
        co_await read_photo(first);
    }
    bool taken_any = false;
    while (static_cast<std::size_t>(ImageCounter) < FastTransitionData.Images.size()) {
        const auto next = static_cast<std::size_t>(ImageCounter);
        // A photo read in between moves the count on: what was asked for the old count goes.
        if (ahead.empty() || ahead.front().index != next) {
            // For example, photos 0 to 3 were asked for and `first` then raised the count to 1:
            // the front is still photo 0, so the queue is emptied and filled again from 1.
            ahead.clear();
            asked = next;
        }
        // The loop condition guarantees that `next` is a valid index, so after this call the queue
        // holds at least that photo and front() may be used.
        ask_ahead();
        LocalFileRequest request = std::move(ahead.front().request);
        ahead.pop_front();
        ask_ahead();
        // The first is taken in a frame of its own, after the song's.
        co_await take_photo(FastTransitionData.Images[next], std::move(request), taken_any);
        taken_any = true;
    }
    AllImageLoadingDone = true;
    // Sent as a two-part text, which means the song is kept; a text naming a song would start the
    // photo sequence again and never finish.
    ChangeTransition(FastTransitionData.TransitionPath + "?" +
                     FastTransitionData.TransitionPrefabName);
}

LocalFileRequest TransitionLoader::request_photo(const std::string& path) {
    image::PhotoOptions options;
    options.max_width = largest_photo_width;
    options.max_height = largest_photo_height;
    return request_picture(engine(), "file://" + path, options);
}

Task TransitionLoader::read_photo(std::string path) {
    LocalFileRequest request = request_photo(path);
    co_await take_photo(std::move(path), std::move(request), false);
}

Task TransitionLoader::take_photo(std::string path, LocalFileRequest request, bool at_once) {
    // A photo decoded already may be taken at once: the photos done in one frame all go in it.
    if (!at_once || !request.done()) {
        // The request is copied into the condition, and the original is still needed below for its
        // picture and error.
        co_await wait_until([request] { return request.done(); });
    }
    // Counted before the result is known. If an unreadable photo were not counted, photo_sequence
    // would ask for the same index again without end.
    ++ImageCounter;
    std::unique_ptr<Texture2D> texture = texture_from(request);
    if (!texture) {
        // Left out; the other photos take its place in the groups.
        log("Error Load Image === " + path + ": " + request.error());
        co_return;
    }
    // Zero stands for no known logical width when the request carries no picture.
    int logical_width = request.picture() ? request.picture()->logical_width : 0;
    Ref<Sprite> sprite = UserPhotos::of(engine()).add(std::move(texture), logical_width);
    if (ExportController* state = ExportController::instance.get()) {
        // Appended in the order taken, which is the order in which the scene is given its photos.
        state->_FastTransitionUserImages.push_back(Ref<Object>(sprite.get()));
    }
}

// ---- the transition ----------------------------------------------------------------------

void TransitionLoader::ChangeTransition(const std::string& TransitionData) {
    std::vector<std::string> parts = split_fields(TransitionData);
    std::string song;
    // "t.bundle?Wave" keeps the song, "t.bundle?Wave?s.mp3" names a whole song and
    // "t.bundle?Wave?s.mp3?10?25" a trimmed one. Four parts would be a start without an end and
    // are refused, before any field is changed.
    if (parts.size() == 2) {
        song = FastTransitionData.SoundData;
    } else if (parts.size() == 3) {
        song = parts[2];
    } else if (parts.size() == 5) {
        song = parts[2] + "?" + parts[3] + "?" + parts[4];
    } else {
        give_up("a transition change takes 2, 3 or 5 parts, not " + std::to_string(parts.size()) +
                ": " + TransitionData);
        return;
    }
    // Stored before the branch below, because the photo sequence later calls this method again
    // with the path and scene name it finds in the record.
    FastTransitionData.TransitionPath = parts[0];
    FastTransitionData.TransitionPrefabName = parts[1];
    FastTransitionData.SoundData = song;
    // A named song sends the change through the song and photo stages. They come back here with
    // two parts, and only that second call replaces the scene.
    if (parts.size() > 2) {
        isSoundLoaded = false;
        LoadSound(false);
        start_photo_sequence(true);
        return;
    }
    // The shown scene is destroyed before its archive is closed, since closing with
    // destroy_objects also removes what was loaded from the archive and the scene may still use
    // it.
    destroy_shown();
    unload_archive(true);
    stop_task("LoadTransition");
    start_task("LoadTransition", load_transition());
}

void TransitionLoader::destroy_shown() {
    if (GameObject* shown = shown_.get()) {
        engine().destroy(*shown);
    }
    shown_.reset();
    _CurrentTemplateData.reset();
}

// Closes the archive if one is held and clears both references to it. A change of transition also
// destroys the loaded objects; DestroyFastTransition keeps them. With nothing held, the cast gives
// null and only the references are cleared.
void TransitionLoader::unload_archive(bool with_objects) {
    if (auto* archive = dynamic_cast<AssetArchive*>(CurrentFastTransition.get())) {
        archive->close(with_objects ? ArchiveClose::destroy_objects : ArchiveClose::keep_objects);
    }
    CurrentFastTransition.reset();
    if (ExportController* state = ExportController::instance.get()) {
        state->_CurrentFastTransitionBundle.reset();
    }
}

Task TransitionLoader::load_transition() {
    show_loading_panel(true);
    ArchiveRequest opening =
        ArchiveLibrary::of(engine()).open_async(FastTransitionData.TransitionPath);
    co_await wait_for(opening);
    AssetArchive* archive = opening.get();
    if (!archive) {
        give_up("the transition archive does not open: " + opening.error());
        co_return;
    }
    // A copy, so the name requested, handed to the export and logged is the same one throughout
    // the waits below.
    const std::string name = FastTransitionData.TransitionPrefabName;
    // Recorded before the scene is requested, so that unload_archive can close the archive even
    // when the scene load fails or is stopped halfway.
    CurrentFastTransition = archive;
    ExportController* state = ExportController::instance.get();
    if (state) {
        state->_CurrentFastTransitionBundle = archive;
        state->_CurrentFastTransitionPrefabname = name;
    }
    TemplateRequest loading = archive->load_template_async(name);
    co_await wait_for(loading);
    GameObject* made = copy_at_origin(engine(), loading, "Error Load Fast Transition === ");
    if (!made) {
        give_up("the transition \"" + name + "\" is not in " + FastTransitionData.TransitionPath);
        co_return;
    }
    TransitionScene::place(*made, TransitionParent.get());
    shown_ = made;
    _CurrentTemplateData = made->get_component<TemplateData>();
    // ExportController's size comes first; the record's Size is used only when that controller is
    // missing.
    const std::string size = state ? state->CurrentSize : FastTransitionData.Size;
    float length = 0;
    if (TemplateData* data = _CurrentTemplateData.get()) {
        TransitionScene scene(*data);
        // A size for which the scene has no orientation leaves the preview and the scene's parts
        // as they are.
        if (scene.orientation(size)) {
            NamedPeer("PreviewManager").call("PreviewLoader", size);
            scene.show_only(size);
        }
        if (state) {
            scene.put_photos_in(size, state->_FastTransitionUserImages);
        }
        // Stays 0 when the scene carries no template record, and that value is then passed on as
        // the video length.
        length = scene.animation_length();
    } else {
        log("Fast Transition Error === \"" + name + "\" carries no template record");
    }
    show_loading_panel(false);
    if (state) {
        state->VideoLenght = length;
    }
    // The replay plays the song, starts the seek bar with the animation's length and restarts
    // the animation; without a preview controller the song alone plays.
    if (!NamedPeer("SettingController").call("OnReplayClick")) {
        PlaySound();
    }
}

// Removes all that a fast transition has put in place. Each half has its own try block, so a
// failing scene or a missing player does not keep the tasks, song and photos from being released.
void TransitionLoader::DestroyFastTransition() {
    try {
        destroy_shown();
        unload_archive(false);
    } catch (const std::exception& failure) {
        log(std::string("Error Destroy Fast Transition === ") + failure.what());
    }
    // Stopped before the song and photos are released below, so no task can add a new clip or
    // photo afterwards.
    stop_task("LoadSound");
    stop_task("PhotoSequence");
    stop_task("LoadTransition");
    isSoundPlaying = false;
    try {
        AudioSource& player = *_FastTransitionAudio;
        player.Stop();
        player.game_object().set_active(false);
        // The player lets go of the clip before FastTransitionSong releases it, so it is not left
        // pointing at a clip that no longer exists.
        player.clip.reset();
    } catch (const std::exception&) {
    }
    _myClip.reset();
    FastTransitionSong::of(engine()).release();
    forget_photos();
    if (ExportController* state = ExportController::instance.get()) {
        state->_IsFastTransition = false;
        state->_FastTransitionAudio.reset();
    }
}

}  // namespace tavo
