/*
 * Turns host messages into the work on screen: song, photos or video, template and an optional
 * video effect. A whole load resets the preview and starts three tasks that wait for one another
 * through flags, first the song, then the pictures, then the template. A template change skips
 * that chain and runs LoadAssetBundle directly. Because tasks pause while archives open,
 * load_number_ tells a resumed one whether a newer load or a reset has replaced it. The shown
 * template and its archive are held by the preview controller if there is one, otherwise by spare
 * fields here.
 */
#include "template/template_loader.hpp"

#include "app/android_host.hpp"
#include "app/export_controller.hpp"
#include "app/memory_optimize.hpp"
#include "app/named_peer.hpp"
#include "app/numbers.hpp"
#include "app/peer_finder.hpp"
#include "app/show_toast.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"
#include "platform/visuals/camera.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/loader_calls.hpp"
#include "template/loader_peers.hpp"
#include "template/multiple_image_manager.hpp"
#include "template/output_sizes.hpp"
#include "template/payload_forms.hpp"
#include "template/projector.hpp"
#include "template/select_text.hpp"
#include "template/set_resolution.hpp"
#include "template/template_records.hpp"
#include "template/user_photos.hpp"
#include "template/video_background.hpp"

namespace tavo {

void TemplateLoader::describe(Describer<TemplateLoader>& d) {
    using T = TemplateLoader;
    d.TAVO_FIELD(ParticleParent, "parent of the particle template")
        .TAVO_FIELD(Console, "a diagnostic label")
        .TAVO_FIELD(_VideoContainer, "the container shown with the user's video")
        .TAVO_FIELD(_SingleImageContainer, "the container shown with a single photo")
        .TAVO_FIELD(_MultipleImageContainer, "the container shown with several photos")
        .TAVO_FIELD(VideoEffectParent, "parent of the chosen video effect")
        .TAVO_FIELD(VideoEffectDefault, "the layer shown when no video effect is chosen")
        .TAVO_FIELD(SingleImageTemplateParent, "parent of the filter template")
        .TAVO_FIELD(MultipleImageTemplateParent, "parent of the multi-photo transition template")
        .TAVO_FIELD(IsDataLoading, "a whole load runs (false once the preview plays)")
        .TAVO_FIELD(_UserData, "the user data of the last load")
        .TAVO_FIELD(multipleImagesData, "the photos and transition of the last multi-photo change")
        .TAVO_FIELD(fastTransitionImagesData, "the fast transition the host stored for its loader")
        .TAVO_FIELD(isImagesOrVideoLoadedComplete, "the photos or the video are in place")
        .TAVO_FIELD(CurrentVideoEffect, "the video effect now shown")
        .TAVO_FIELD(CurrentSingleImageTemplate, "the filter template now shown")
        .TAVO_FIELD(CurrentMultipleImageTemplate, "the multi-photo transition template now shown")
        .TAVO_FIELD(ISLoadingTemplate, "a template is loading")
        .TAVO_FIELD(TransitionLoading, "a filter or transition change is under way")
        .TAVO_FIELD(ImageCounter, "photos of the batch read so far")
        .TAVO_FIELD(TotalNoOfImagePath, "photos in the batch")
        .TAVO_FIELD(AllImageLoadingDone, "every photo of the batch is read")
        .method("LoadWholeData", &T::LoadWholeData,
                "resets the preview and loads photos or video, song and template", "Tavo.UserData")
        .method("NowLoadWholeData", &T::NowLoadWholeData,
                "loads photos or video, song and template without the reset", "Tavo.UserData")
        .method("StartData", &T::StartData, "loads the development sample data (off on the phone)")
        .method("ChangeImages", &T::ChangeImages,
                "replaces the photos: one path a single photo, more a multi-photo work",
                "path?path?...")
        .method("BackToHome", &T::BackToHome,
                "leaves the template: its archives close and the preview empties", "ignored")
        .method("LoadParticle", &T::LoadParticle,
                "replaces the template, and the song when a third part names one",
                "archive?template[?song]")
        .method("DestroyParticle", &T::DestroyParticle,
                "removes the template and closes its archive", "ignored")
        .method("ActivateLoadingPanel", &T::ActivateLoadingPanel,
                "shows the loading panel and mutes the song", "ignored")
        .method("DeactivateLoadingPanel", &T::DeactivateLoadingPanel,
                "hides the loading panel and unmutes the song", "ignored")
        .method("LoadFasttransitionWithImage", &T::LoadFasttransitionWithImage,
                "stores the photos and scene of a fast transition for its loader",
                "Tavo.FastTransitionImagesData")
        .method("LoadVideoEffect", &T::LoadVideoEffect,
                "lays the video effect of that archive over the work", "archive?effect name")
        .method("RemoveVideoEffect", &T::RemoveVideoEffect, "removes the video effect", "ignored");
}

void TemplateLoader::Awake() {
    instance = this;
}

void TemplateLoader::RestartTransactionInPrafab() {
    MultipleImageManager* manager = MultipleImageManager::of(CurrentMultipleImageTemplate.get());
    ExportController* state = ExportController::instance.get();
    // Does nothing unless a multi-photo transition template is shown and the state record exists.
    // The sequence gets the current size, the number of user photos and the song length, which
    // counts as 0 without a song peer.
    if (!manager || !state) {
        return;
    }
    LoaderSong* music = find_peer<LoaderSong>();
    manager->restart_sequence(state->CurrentSize, static_cast<int>(state->_UserImages.size()),
                              music ? music->song_length() : 0);
}

using loader::host_call;
using loader::set_active;
using loader::show_loading_panel;

// Returns the slot itself, so a caller that assigns or resets it changes the controller's own
// state. Ask for it again after a wait instead of keeping the reference, since the controller is
// looked up on each call.
Ref<GameObject>& TemplateLoader::shown_particle() {
    PreviewEditor* controller = find_peer<PreviewEditor>();
    return controller ? controller->part(PreviewPart::shown_template) : spare_particle_;
}

// Follows the same rule as shown_particle, so the template and the archive it came from are held
// in the same place.
Ref<Object>& TemplateLoader::shown_archive() {
    PreviewEditor* controller = find_peer<PreviewEditor>();
    return controller ? controller->shown_template_archive() : spare_archive_;
}

Task TemplateLoader::apply_beat_settings(Ref<GameObject> shown) {
    co_await wait_seconds(0.01);
    TemplateBeats* applier = find_peer<TemplateBeats>();
    // The object may have been replaced during the wait, so it is fetched from the reference again
    // and a missing one ends the task quietly. The reference is taken by value so that it lives as
    // long as the task.
    GameObject* object = shown.get();
    ParticleData* data = object ? object->get_component<ParticleData>() : nullptr;
    if (applier && data) {
        applier->ApplyBeatSettingForParticles(*data);
        applier->SimulationController(*data);
    }
}

// The flag decides whether objects loaded from the archive go with it. Callers that still have the
// old template on screen pass false and destroy that object themselves.
void TemplateLoader::close_template_archive(bool with_objects) {
    try {
        if (auto* archive = dynamic_cast<AssetArchive*>(shown_archive().get())) {
            archive->close(with_objects ? ArchiveClose::destroy_objects
                                        : ArchiveClose::keep_objects);
        }
    } catch (const std::exception&) {
    }
    // Reset even when closing throws, so that a later call does not try to close the same archive
    // again.
    shown_archive().reset();
}

void TemplateLoader::BackToHome(const std::string&) {
    // Comes first, so that no running load puts photos, a song or a template into the preview
    // while it is being emptied.
    cancel_running_load();
    ExportController* state = ExportController::instance.get();
    ShowToast* toast = ShowToast::instance.get();
    LoaderSong* music = find_peer<LoaderSong>();
    AudioSource* player = music ? music->song_player() : nullptr;
    if (music) {
        music->set_song_loaded(false);
    }
    if (player) {
        player->Stop();
    }
    if (state) {
        state->AudioPath.clear();
    }
    if (toast) {
        toast->AudioPath.clear();
        toast->SDCardorDefalt = "0";
    }
    if (music) {
        // The default song goes back into both the record and the player, so neither still points
        // at the old song when the template archive closes below.
        if (state) {
            state->_CurrentAudioClip = Ref<Object>(music->default_song());
        }
        if (player) {
            player->clip = music->default_song();
        }
    }
    show_loading_panel(true);
    IsDataLoading = true;
    if (player) {
        player->game_object().set_active(false);
        player->mute = true;
    }
    if (state) {
        state->IsSelectedVideo = false;
    }
    if (SetResolution* layout = SetResolution::instance.get()) {
        set_active(layout->_BackSupport, false);
        layout->show_side_controls(false);
    }
    // A failure in the catalogue is logged and goes no further, because the archive, the template
    // and the texts below still have to be cleared.
    try {
        if (PreviewCatalogue* catalogue = find_peer<PreviewCatalogue>()) {
            catalogue->ClearAll();
        }
    } catch (const std::exception& failure) {
        log(std::string("Error Clear Catalogue === ") + failure.what());
    }
    engine().set_time_scale(1);
    NamedPeer("TransitionLoader").call("DestroyFastTransition");
    // picture_step appends to this list instead of replacing it, so the photos of the last work
    // would come back if they were not removed here.
    multipleImagesData.ImagesPath.clear();
    multipleImagesData.TransitionID = "0";
    // The objects are kept at this point because the template on screen is destroyed on its own
    // just below.
    close_template_archive(false);
    try {
        if (GameObject* shown = shown_particle().get()) {
            engine().destroy(*shown);
        }
    } catch (const std::exception&) {
    }
    shown_particle().reset();
    loader::destroy_shown(engine(), CurrentSingleImageTemplate);
    loader::destroy_shown(engine(), CurrentMultipleImageTemplate);
    if (state) {
        state->_UserImages.clear();
        state->_myTextData_Title = TextData{};
        SelectText* texts = SelectText::instance.get();
        // During an aspect-ratio change the slot texts have to survive the reset:
        // SelectText::OnTemplateLoaded reads them from the record and writes them into the
        // reloaded template. The title texts above are cleared in either case.
        if (!(texts && texts->IsCanvasChange)) {
            state->_myTextData_particle = TextData{};
        }
    }
    MemoryOptimize::CleanMomory();
}

void TemplateLoader::LoadParticle(const std::string& _ParticleData) {
    std::string error;
    std::optional<ParticleRequest> request = parse_particle_request(_ParticleData, &error);
    // Checked before anything changes, so a malformed message leaves the current template, its
    // archive and the user data alone.
    if (!request) {
        throw std::invalid_argument(error);
    }
    host_call("DisableFooter");
    // Keeps the loaded objects, because the old template stays visible until LoadAssetBundle has
    // its replacement ready.
    close_template_archive(false);
    engine().set_time_scale(1);
    UserData copy = _UserData;
    copy.ParticleBundlePath = request->archive;
    copy.PrefabName = request->object;
    // For "a?b" the earlier SongPath stays in the user data while the task below receives a blank
    // song, meaning no song change was asked for. For "a?b?c" both get "c".
    if (request->song) {
        copy.SongPath = *request->song;
    }
    _UserData = copy;
    start_task("LoadAssetBundle", LoadAssetBundle(request->archive, request->object, ParticleParent,
                                                  true, request->song.value_or("")));
}

void TemplateLoader::DestroyParticle(const std::string&) {
    if (ExportController* state = ExportController::instance.get()) {
        // Drops the slot texts along with the template they belong to; title texts, photos and
        // song are left as they are.
        state->_myTextData_particle = TextData{};
    }
    close_template_archive(false);
    try {
        if (GameObject* shown = shown_particle().get()) {
            engine().destroy(*shown);
        }
    } catch (const std::exception&) {
    }
    shown_particle().reset();
}

namespace {

void loading_panel_and_song(bool loading) {
    // During a photo slideshow neither the panel nor the mute is touched. Otherwise the two change
    // together, so the song is silent exactly while this message pair has the panel up.
    if (ShowToast::instance && ShowToast::instance->isPhotoSlideshow) {
        return;
    }
    show_loading_panel(loading);
    if (LoaderSong* music = find_peer<LoaderSong>()) {
        if (AudioSource* player = music->song_player()) {
            player->mute = loading;
        }
    }
}

}  // namespace

void TemplateLoader::ActivateLoadingPanel(const std::string&) {
    loading_panel_and_song(true);
}

void TemplateLoader::DeactivateLoadingPanel(const std::string&) {
    loading_panel_and_song(false);
}

void TemplateLoader::LoadFasttransitionWithImage(const std::string& Json) {
    std::string error;
    std::optional<FastTransitionImagesData> record =
        parse_record<FastTransitionImagesData>(Json, &error);
    // The photo list is emptied only after the text has parsed, so a bad message changes nothing.
    // Nothing is loaded here; the record waits in the field until it is fetched.
    if (!record) {
        throw std::invalid_argument(error);
    }
    if (ExportController* state = ExportController::instance.get()) {
        state->_UserImages.clear();
    }
    fastTransitionImagesData = std::move(*record);
}

void TemplateLoader::point_at_video_target(GameObject& effect) {
    ExportController* state = ExportController::instance.get();
    Projector* projector = Projector::instance.get();
    std::optional<SizeCode> size = parse_size_code(state ? state->CurrentSize : "");
    // Landscape and unreadable size codes leave the effect with the target it already has. Only
    // the first child is looked at below, so an effect without children is left alone as well.
    if (!projector || !size || *size == SizeCode::landscape || effect.children().empty()) {
        return;
    }
    GameObject& first = *effect.children().front();
    RenderTexture* target = projector->video_target(*size).get();
    // The child may carry a camera, a picture or both; each gets the same texture, so what is
    // drawn and what is shown agree.
    if (Camera* camera = first.get_component<Camera>()) {
        camera->targetTexture = target;
    }
    if (RawImage* picture = first.get_component<RawImage>()) {
        picture->texture = target;
    }
}

void TemplateLoader::LoadVideoEffect(const std::string& videoEffectData) {
    std::string error;
    std::optional<VideoEffectRequest> request = parse_video_effect_request(videoEffectData, &error);
    if (!request) {
        throw std::invalid_argument(error);
    }
    try {
        if (auto* archive = dynamic_cast<AssetArchive*>(video_effect_archive.get())) {
            // The old archive takes its loaded objects with it, although the old effect's copy in
            // the scene is destroyed only once load_video_effect resumes.
            archive->close(ArchiveClose::destroy_objects);
        }
    } catch (const std::exception& failure) {
        log(std::string("Error Unload Video Effect === ") + failure.what());
    }
    // Stands after the try block so that a failed close still frees the slot for the new archive.
    video_effect_archive.reset();
    if (GameObject* fallback = VideoEffectDefault.get()) {
        fallback->set_active(false);
    }
    start_task("LoadVideoEffect", load_video_effect(request->archive, request->object));
}

// Both texts are taken by value because the task runs on after LoadVideoEffect and its parsed
// request are gone.
Task TemplateLoader::load_video_effect(std::string archive_path, std::string object_name) {
    ArchiveRequest opening = ArchiveLibrary::of(engine()).open_async(archive_path);
    co_await wait_for(opening);
    // The previous effect goes even if the new archive failed to open, since its own archive has
    // already been closed together with its objects.
    if (GameObject* previous = CurrentVideoEffect.get()) {
        engine().destroy(*previous);
    }
    AssetArchive* archive = opening.get();
    if (!archive) {
        log("Error Load Video Effect === " + opening.error());
        co_return;
    }
    TemplateRequest loading = archive->load_template_async(object_name);
    co_await wait_for(loading);
    // Stored before the template is checked, so that an archive lacking the named effect is still
    // closed by the next LoadVideoEffect or RemoveVideoEffect.
    video_effect_archive = archive;
    ExportController* state = ExportController::instance.get();
    if (state) {
        state->VideoeffectAssetbundle = archive;
    }
    ObjectTemplate* effect_template = loading.get();
    if (!effect_template) {
        log("Error Load Video Effect === " + loading.error());
        co_return;
    }
    GameObject& effect = effect_template->instantiate(*engine().active_scene(), Vec3{}, Vec3{});
    CurrentVideoEffect = &effect;
    if (state) {
        state->VideoEffect = effect_template;
    }
    effect.set_parent(VideoEffectParent.get());
    // Position, rotation and scale are relative to the parent, so they are set after the effect
    // has been attached.
    effect.transform.local_position = {};
    effect.transform.local_rotation = {};
    effect.transform.local_scale = {1, 1, 1};
    if (effect.has_rect) {
        effect.rect.anchored_position = {};
        effect.rect.size_delta = {};
    }
    effect.set_active(true);
    point_at_video_target(effect);
    show_loading_panel(false);
}

void TemplateLoader::RemoveVideoEffect(const std::string&) {
    if (GameObject* fallback = VideoEffectDefault.get()) {
        fallback->set_active(true);
    }
    try {
        if (auto* archive = dynamic_cast<AssetArchive*>(video_effect_archive.get())) {
            archive->close(ArchiveClose::destroy_objects);
        }
        video_effect_archive.reset();
        if (GameObject* effect = CurrentVideoEffect.get()) {
            engine().destroy(*effect);
        }
    } catch (const std::exception& failure) {
        log(std::string("Error Remove Video Effect === ") + failure.what());
    }
    // picture_step re-aims the default layer only while no effect is chosen, so the size may have
    // changed since this layer was last aimed. It is pointed at the current size's target again
    // now that it is visible.
    if (GameObject* fallback = VideoEffectDefault.get()) {
        point_at_video_target(*fallback);
    }
}

void TemplateLoader::take_template_song(AssetArchive& archive, const std::string& name,
                                        bool restart) {
    // The caller has already made sure that a song peer exists.
    LoaderSong& music = peer<LoaderSong>();
    AudioClip* song = nullptr;
    // The song is looked up under the template's own name: a template "Heart" brings
    // "audio/Heart". A conversion failure is logged and leaves song null, which leads to the
    // default song below.
    if (Object* packed = archive.find_asset("audio/" + name)) {
        try {
            song = dynamic_cast<AudioClip*>(packed->as_kind(typeid(AudioClip)));
        } catch (const std::exception& failure) {
            log(std::string("Error In Load Sound === ") + failure.what());
        }
    }
    // A template without a song of its own (or with one that cannot be played) has the
    // scene's default song.
    if (!song) {
        song = music.default_song();
    }
    // A trim sent with no song of its own trims the template's song.
    std::optional<float> start = parse_float(_UserData.AudioStartTime);
    std::optional<float> end = parse_float(_UserData.AudioEndTime);
    // If the same song is already chosen and neither trim value parses, nothing is called and it
    // plays on undisturbed. One readable value is enough to apply a trim: a start of "5" with an
    // unreadable end passes 5 and no end.
    if (song && (song != music.chosen_song() || start || end)) {
        music.use_template_song(*song, restart, start, end);
    }
}

// Serves two callers. LoadParticle passes true for IsOnlyParticle, and the task then finishes the
// change itself: panel, song, footer, transition and seek bar. template_step passes false, and
// those steps are left out. The texts and the parent reference are taken by value because they are
// used after waits.
Task TemplateLoader::LoadAssetBundle(std::string BundlePath, std::string PrefabName,
                                     Ref<GameObject> parent, bool IsOnlyParticle,
                                     std::string SongPath) {
    ExportController* state = ExportController::instance.get();
    if (state) {
        state->_IsBundle = true;
        state->_particleObjectName = PrefabName;
    }
    // Remembered before the first wait. cancel_running_load raises the member, so after each wait
    // a difference shows that this load is out of date.
    const int load = load_number_;
    ArchiveLibrary& library = ArchiveLibrary::of(engine());
    ArchiveRequest opening = library.open_async(BundlePath);
    co_await wait_for(opening);
    AssetArchive* archive = opening.get();
    if (load != load_number_) {
        // A later load took over while the archive opened: it must not show this template.
        if (archive) {
            // This archive is not in any slot yet, so no other code would close it.
            archive->close(ArchiveClose::destroy_objects);
        }
        co_return;
    }
    GameObject* made = nullptr;
    if (!archive) {
        log("Error Load Asset Bundle === " + opening.error());
    } else {
        // LoadParticle and NowLoadWholeData empty the slot before starting this task, so an
        // archive is found here only if another one was put there in the meantime. It is closed
        // before its slot is reused.
        close_template_archive(true);
        shown_archive() = archive;
        if (state) {
            state->_currentParticleAssetBundle = archive;
        }
        TemplateRequest loading = archive->load_template_async(PrefabName);
        co_await wait_for(loading);
        // No close is needed on this exit: the archive already sits in the shared slot, which
        // BackToHome and NowLoadWholeData close.
        if (load != load_number_) {
            co_return;
        }
        made = copy_at_origin(engine(), loading, "Error Load Particle === ");
    }
    // If the archive or the template failed, the previous template stays on screen and the closing
    // steps below still run, so a failed switch does not leave the loading panel up.
    if (made) {
        if (GameObject* previous = shown_particle().get()) {
            engine().destroy(*previous);
        }
        made->set_parent(parent.get());
        made->transform.local_position = {};
        made->transform.local_scale = {1, 1, 1};
        if (made->has_rect) {
            // Anchors at the parent's opposite corners with a zero size difference make the
            // template fill its parent exactly.
            made->rect.anchor_min = {0, 0};
            made->rect.anchor_max = {1, 1};
            made->rect.anchored_position = {};
            made->rect.size_delta = {};
        }
        shown_particle() = made;
        start_task("ApplyBeatSetting", apply_beat_settings(made));
        if (ParticleData* data = made->get_component<ParticleData>()) {
            if (SelectText* texts = SelectText::instance.get()) {
                texts->OnTemplateLoaded(*data);
            }
            std::string code = state ? state->CurrentSize : std::string("0");
            std::optional<SizeCode> size = parse_size_code(code);
            Projector* projector = Projector::instance.get();
            // For landscape, or without a Projector, the template's cameras keep the targets they
            // came with.
            if (size && *size != SizeCode::landscape && projector) {
                for (const Ref<Component>& each : data->_Cameras) {
                    if (auto* camera = dynamic_cast<Camera*>(each.get())) {
                        camera->targetTexture = projector->main_target(*size).get();
                    }
                }
            }
            if (std::optional<SizeCode> wanted = parse_size_code(_UserData.CurrentSize);
                wanted && *wanted != SizeCode::landscape) {
                loader::switch_projection(_UserData.CurrentSize);
                const Ref<GameObject>* variants[] = {&data->_720X1280, &data->_720X900,
                                                     &data->_720X720};
                // The list follows the size codes: for square the index is 2, so _720X720 is
                // switched on and the other two off. Landscape has no entry, which is why it is
                // excluded above.
                for (int i = 0; i < 3; ++i) {
                    if (GameObject* variant = variants[i]->get()) {
                        variant->set_active(i == static_cast<int>(*wanted));
                    }
                }
            }
        }
    }
    LoaderSong* music = find_peer<LoaderSong>();
    // The template's own song is considered only if a copy was made, no song was named in the call
    // and the song peer is set to follow the template. A song the user picked is therefore kept.
    if (made && archive && music && SongPath.empty() && music->uses_template_song()) {
        // A template switch restarts the song below; a whole load's photos already play it.
        take_template_song(*archive, PrefabName, !IsOnlyParticle);
    }
    if (IsOnlyParticle) {
        if (SongPath.empty()) {
            show_loading_panel(false);
            if (music) {
                if (AudioSource* player = music->song_player()) {
                    player->mute = false;
                }
                music->PlaySound();
            }
            host_call("EnableFooter");
            // Comes after PlaySound, so the photo sequence starts over together with the song.
            if (state && state->_IsMultiTransaction) {
                RestartTransactionInPrafab();
            }
            if (PreviewSeekbar* bar = find_peer<PreviewSeekbar>(); bar && state) {
                // The bar gets the length of the trimmed part: from 5 to 20 it runs for 15.
                bar->StartSeekBaars(state->endTime - state->startTime);
            }
        } else if (music) {
            music->LoadMySound(SongPath, true);
        }
    }
    // A video behind the template plays on from its trim start with the new template.
    NamedPeer video_player("VCR");
    video_player.call("OnVideoSeekSlider");
    video_player.call("OnPlayButton");
    MemoryOptimize::CleanMomory();
}

}  // namespace tavo

namespace tavo {

// ---- whole loads ------------------------------------------------------------------------

void TemplateLoader::cancel_running_load() {
    // Raised before the tasks are stopped. LoadAssetBundle is missing from the list below on
    // purpose of nothing else stopping it: it runs on, sees the new number after its wait and
    // closes the archive it was opening.
    ++load_number_;
    ++photo_request_;
    photo_reading_ = false;
    for (const char* name :
         {"TemplateLoaderLoadSong", "TemplateLoaderLoadMultipleTransitionOrFilterWithImagesORVideo",
          "TemplateLoaderLoadParticle", "LoadSingleImageTemplate", "LoadSingleUserImage",
          "ApplyPhoto", "LoadMultipleImageTemplate", "LoadImageBack",
          "LoadPhotosToTransactionPrefab", "ApplyBeatSetting"}) {
        // Tasks are found by name, so an entry has to match the text given to start_task letter
        // for letter.
        stop_task(name);
    }
    if (LoaderSong* music = find_peer<LoaderSong>()) {
        music->stop_loading();
    }
}

void TemplateLoader::LoadWholeData(const std::string& userData) {
    // An exception from the reset is swallowed so that the new load starts regardless; its own
    // parse errors still reach the caller.
    try {
        BackToHome("");
    } catch (const std::exception&) {
    }
    NowLoadWholeData(userData);
}

void TemplateLoader::NowLoadWholeData(const std::string& userData) {
    cancel_running_load();
    IsDataLoading = true;
    SetResolution* layout = SetResolution::instance.get();
    if (layout) {
        layout->show_side_controls(true);
        if (Button* layer = layout->LayerButton.get()) {
            layer->game_object().set_active(true);
        }
        layout->CalculatePreview(65);
    }
    if (PreviewSeekbar* bar = find_peer<PreviewSeekbar>()) {
        bar->set_counting(false);
    }
    show_loading_panel(true);
    if (PreviewEditor* controller = find_peer<PreviewEditor>()) {
        for (const Ref<GameObject>* each : {&controller->part(PreviewPart::water_mark_remover),
                                            &controller->part(PreviewPart::loading_panel)}) {
            // Only the width is set; the height stays, and parts without a rectangle are skipped.
            if (GameObject* object = each->get(); object && object->has_rect) {
                object->rect.size_delta.x = 468;
            }
        }
    }
    host_call("DisableFooter");

    if (PreviewLayers* layers = find_peer<PreviewLayers>()) {
        layers->EnableLayer();
    }
    LoaderSong* music = find_peer<LoaderSong>();
    if (music) {
        if (AudioSource* player = music->song_player()) {
            player->loop = false;
        }
    }

    std::string error;
    std::optional<UserData> data = parse_record<UserData>(userData, &error);
    // _UserData is replaced only after a successful parse, so bad text keeps the old user data. By
    // this point the previous load is already cancelled and the loading panel is up.
    if (!data) {
        throw std::invalid_argument("user data: " + error);
    }
    _UserData = std::move(*data);
    ExportController* state = ExportController::instance.get();
    if (state) {
        // Must be in the record before the tasks start, because picture_step,
        // point_at_video_target and LoadAssetBundle read the size from there.
        state->CurrentSize = _UserData.CurrentSize;
        state->_IsBundle = true;
    }
    engine().set_time_scale(1);

    close_template_archive(false);
    if (PreviewEditor* controller = find_peer<PreviewEditor>()) {
        set_active(controller->part(PreviewPart::video_story), false);
    }
    // This flag and the one below must be down before the tasks start. picture_step waits for the
    // first and template_step for the second, and a value left over from the last load would let
    // them run too early.
    if (music) {
        music->set_song_loaded(false);
    }
    isImagesOrVideoLoadedComplete = false;

    // The order of these three calls does not decide the order of the work; the waits inside the
    // steps do.
    start_task("TemplateLoaderLoadSong", load_song_step());
    start_task("TemplateLoaderLoadMultipleTransitionOrFilterWithImagesORVideo", picture_step());
    start_task("TemplateLoaderLoadParticle", template_step());
}

void TemplateLoader::StartData() {
    // The stored user data are written out as text first, so they take the same road as a host
    // message and the reset cannot alter them.
    LoadWholeData(write_record(_UserData));
}

void TemplateLoader::LoadSound(const std::string& path) {
    if (LoaderSong* music = find_peer<LoaderSong>()) {
        music->LoadMySound(path, _UserData.IsVideo != "0");
    }
}

Task TemplateLoader::load_song_step() {
    // The rest runs in a later frame, when NowLoadWholeData has started the other two steps.
    co_await next_frame();
    if (!_UserData.SongPath.empty()) {
        // Path and trim are joined by question marks, as in "song.mp3?5?20". The separators stay
        // when a trim value is missing, so each part keeps its place. The loaded flag is not
        // raised on this road, so picture_step goes on waiting for the song loader.
        LoadSound(_UserData.SongPath + "?" + _UserData.AudioStartTime + "?" +
                  _UserData.AudioEndTime);
        co_return;
    }
    if (ExportController* state = ExportController::instance.get()) {
        state->AudioPath.clear();
    }
    if (ShowToast* toast = ShowToast::instance.get()) {
        toast->AudioPath.clear();
        toast->SDCardorDefalt = "0";
    }
    if (LoaderSong* music = find_peer<LoaderSong>()) {
        // The song the player holds plays whole until the template brings its own.
        AudioSource* player = music->song_player();
        // After a reset the player holds the default song, because BackToHome put it there;
        // without the reset it may hold the song of the previous work.
        AudioClip* kept = player && player->clip ? player->clip.get() : music->default_song();
        if (kept) {
            music->use_template_song(*kept, false);
        }
        // Raised even if there was no song to use, since picture_step would otherwise wait without
        // end.
        music->set_song_loaded(true);
    }
}

Task TemplateLoader::picture_step() {
    // The song peer is looked up at each check and the other peers after the wait, so no pointer
    // is carried across it.
    auto song_loaded = [] {
        LoaderSong* music = find_peer<LoaderSong>();
        return music && music->song_loaded();
    };
    co_await wait_until(song_loaded);
    PreviewEditor* controller = find_peer<PreviewEditor>();
    ExportController* state = ExportController::instance.get();
    PreviewCatalogue* catalogue = find_peer<PreviewCatalogue>();
    const std::string size = state ? state->CurrentSize : _UserData.CurrentSize;
    // Only "0" (photos) and "1" (video) are acted on; with another text this step changes nothing.
    if (_UserData.IsVideo == "0") {
        if (controller) {
            set_active(controller->part(PreviewPart::video_position_buttons), false);
            set_active(controller->part(PreviewPart::setting_button), true);
            set_active(controller->part(PreviewPart::layer_button), true);
        }
        set_active(_VideoContainer, false);
        set_active(VideoEffectParent, false);
        set_active(_SingleImageContainer, true);
        set_active(_MultipleImageContainer, true);
        // Two or more photos make a transition, while one or none takes the single-photo road. The
        // transition number comes from the state record, or is 0 without one, and the data pass on
        // as record text.
        if (_UserData.imagesPath.size() > 1) {
            if (catalogue) {
                catalogue->GenerateLivePreviewForTransition(size);
            }
            for (const std::string& path : _UserData.imagesPath) {
                multipleImagesData.ImagesPath.push_back(path);
            }
            multipleImagesData.TransitionID = std::to_string(state ? state->TransitionID : 0);
            LoadMultiplePhotoWithBundle(write_record(multipleImagesData));
        } else {
            try {
                if (catalogue) {
                    catalogue->GenerateLivePreviewForFilter(size);
                }
                // A single photo "a.jpg" is passed as "a.jpg?0"; with no photo the path part is
                // blank and the rest is kept.
                LoadSinglePhotoWithBundle(
                    (_UserData.imagesPath.empty() ? std::string() : _UserData.imagesPath[0]) +
                    "?0");
            } catch (const std::exception& failure) {
                log(std::string("Error Load Single Photo === ") + failure.what());
            }
        }
    } else if (_UserData.IsVideo == "1") {
        set_active(VideoEffectParent, true);
        if (controller) {
            static const float zoom[] = {1280, 900, 720};
            // The table has three entries indexed by the size code, so portrait gets 1280 and
            // square 720. Landscape would read past its end and is excluded.
            if (std::optional<SizeCode> code = parse_size_code(size);
                code && *code != SizeCode::landscape) {
                controller->set_max_zoom(zoom[static_cast<int>(*code)]);
            }
        }
        // The host is merely told the size, so a failed call is ignored and the video still loads.
        try {
            AndroidHost::Call("CroppingSizeIs", {size});
        } catch (const std::exception&) {
        }
        set_active(_VideoContainer, true);
        set_active(_SingleImageContainer, false);
        set_active(_MultipleImageContainer, false);
        if (controller) {
            set_active(controller->part(PreviewPart::video_position_buttons), true);
            set_active(controller->part(PreviewPart::setting_button), true);
            set_active(controller->part(PreviewPart::layer_button), true);
        }
        // Only the visible layer is aimed at the current size: the chosen effect if there is one,
        // otherwise the default.
        if (GameObject* effect = CurrentVideoEffect.get()) {
            point_at_video_target(*effect);
        } else if (GameObject* fallback = VideoEffectDefault.get()) {
            point_at_video_target(*fallback);
        }
        if (VideoBackground* background = VideoBackground::find()) {
            // The three parts are joined by question marks with the trim in milliseconds, as in
            // "clip.mp4?2000?8000".
            background->LoadVideoProcess(_UserData.VideoPath + "?" + _UserData.videoStartPosition +
                                             "?" + _UserData.videoEndPosition,
                                         false);
        } else {
            log("Video background unavailable === " + _UserData.VideoPath);
        }
    }
}

Task TemplateLoader::template_step() {
    // Reads the member at each check, so the template is not fetched until the photos or the video
    // have raised the flag.
    auto placed = [this] { return isImagesOrVideoLoadedComplete; };
    co_await wait_until(placed);
    // The song argument is blank even if the user chose a song, because load_song_step has dealt
    // with that one; whether the template's song is used is decided by the song peer.
    start_task("LoadAssetBundle", LoadAssetBundle(_UserData.ParticleBundlePath,
                                                  _UserData.PrefabName, ParticleParent, false, ""));
}

}  // namespace tavo
