/*
 * Assembles the export scene and starts its recording. The first frame routes the cameras to the
 * render targets of the chosen size, then hands over to a fast-transition exporter, a slideshow, a
 * user video or the plain photo path. The last two run a chain of tasks that wait on flags:
 * particle template, then filter or transition, then song and frame, then beat settings and
 * capture. The choices come from the shared ExportController record, and the recorder reads this
 * scene through a link object. Once capture runs, the per-frame update drives the progress display
 * and stops the song at the trim's end.
 */
#include "export/apply_export_setting.hpp"
#include "export/slideshow_export_link.hpp"

#include "videobackground/vcr.hpp"
#include "videobackground/video_fitting.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "audiosync/beat_applier.hpp"
#include "audiosync/select_music.hpp"
#include "export/capture_controller.hpp"
#include "export/replay_cam.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/archive/object_template.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/files/data_folder.hpp"
#include "platform/movie/video_player.hpp"
#include "preview/overlays.hpp"
#include "template/filter_data.hpp"
#include "template/output_sizes.hpp"
#include "template/projector.hpp"

namespace tavo {

namespace {

// Dereferences the record without a check, so it belongs on paths where the record is known to
// exist. A size returned by current_size is such a proof, since that function looks for the record
// first.
ExportController& state() {
    return *ExportController::instance;
}

// Empty both when there is no state record and when its size code cannot be parsed. Callers treat
// the two alike and skip whatever depends on the size.
std::optional<SizeCode> current_size() {
    ExportController* record = ExportController::instance.get();
    return record ? parse_size_code(record->CurrentSize) : std::nullopt;
}

// The composition and user-video targets of a size, as the state record holds them.
Ref<RenderTexture> composition_target(SizeCode size) {
    ExportController& s = state();
    switch (size) {
        case SizeCode::portrait:
            return s._RenderTexture_720X1280;
        case SizeCode::insta_portrait:
            return s._RenderTexture_720X900;
        case SizeCode::square:
            return s._RenderTexture_720X720;
        case SizeCode::landscape:
            return s._RenderTexture_1280X720;
    }
    // Reached only by a value outside the four cases, which yields an empty reference. A new size
    // needs a case here and in video_target, and an entry in the arrays that are indexed by size.
    return {};
}

Ref<RenderTexture> video_target(SizeCode size) {
    ExportController& s = state();
    switch (size) {
        case SizeCode::portrait:
            return s._myRenderTexture_720X1280_Video;
        case SizeCode::insta_portrait:
            return s._myRenderTexture_720X900_Video;
        case SizeCode::square:
            return s._myRenderTexture_720X720_Video;
        case SizeCode::landscape:
            return s._myRenderTexture_1280X720_Video;
    }
    return {};
}

// An empty reference is passed over silently, so optional scene objects can be switched without a
// check at each call.
void set_active(const Ref<GameObject>& object, bool active) {
    if (GameObject* found = object.get()) {
        found->set_active(active);
    }
}

// Switches the whole object that carries the component, not the component alone, so anything else
// on that object goes on or off with it.
template <class C>
void set_active(const Ref<C>& component, bool active) {
    if (C* found = component.get()) {
        found->game_object().set_active(active);
    }
}

// An object may carry a camera, a picture, both or neither; whichever is found is pointed at the
// target. This lets one call serve the mixed children of a video effect.
void point_camera_and_picture(GameObject& holder, const Ref<RenderTexture>& target) {
    if (Camera* camera = holder.get_component<Camera>()) {
        camera->targetTexture = target;
    }
    if (RawImage* picture = holder.get_component<RawImage>()) {
        picture->texture = Ref<Object>(target.get());
    }
}

// A component's published instance, or the one on the scene object named after its class
// when it has not published itself yet.
template <class T>
T& published(Engine& engine, const Ref<T>& instance, std::string_view object_name) {
    if (T* found = instance.get()) {
        return *found;
    }
    // Falling back to the object's name keeps the export working when this component runs before
    // the other has set its instance. A missing object and an object without the component end in
    // the same exception, which the callers here catch and log.
    GameObject* holder = engine.find_object(object_name);
    T* found = holder ? holder->get_component<T>() : nullptr;
    if (!found) {
        throw MissingReference(std::string(object_name) + " is not in the export scene");
    }
    return *found;
}

// Gives an empty string when the engine has no data folder service; the recorder is then still
// started, with that empty path.
std::string persistent_folder(Engine& engine) {
    DataFolder* folder = engine.service<DataFolder>();
    return folder ? folder->root().string() : std::string();
}

}  // namespace

void ApplyExportSetting::describe(Describer<ApplyExportSetting>& d) {
    d.TAVO_FIELD(_ThemeParent, "parent of the export's filter or transition template")
        .TAVO_FIELD(_ParticleParent, "parent of the export's particle template")
        .TAVO_FIELD(_FrameParent, "parent of the decorative frame")
        .TAVO_FIELD(
            _Audio,
            "the export's song player, which the recorder records; its stop ends the recording")
        .TAVO_FIELD(_MainCamera, "renders the composition into the size's render target")
        .TAVO_FIELD(_FinalOutputCamera,
                    "renders the final picture into a target of its own at the same size")
        .TAVO_FIELD(_VideoCamera,
                    "renders the user's video layer into the size's video render target")
        .TAVO_FIELD(_Projector, "shows the size's render target")
        .TAVO_FIELD(_ProjectorDisplay_9_16, "on-screen display of the composition at 9:16")
        .TAVO_FIELD(_ProjectorDisplay_4_5, "on-screen display of the composition at 4:5")
        .TAVO_FIELD(_ProjectorDisplay_1_1, "on-screen display of the composition at 1:1")
        .TAVO_FIELD(_ProjectorDisplay_16_9, "on-screen display of the composition at 16:9")
        .TAVO_FIELD(_FinalOutPut_9_16, "the final picture at 9:16")
        .TAVO_FIELD(_FinalOutPut_4_5, "the final picture at 4:5")
        .TAVO_FIELD(_FinalOutPut_1_1, "the final picture at 1:1")
        .TAVO_FIELD(_FinalOutPut_16_9, "the final picture at 16:9")
        .TAVO_FIELD(_LayerImage, "the overlay layer's picture")
        .TAVO_FIELD(Layers, "parent of the overlay layer")
        .TAVO_FIELD(_DataLoaders, "shown while the scene assembles, hidden once recording starts")
        .TAVO_FIELD(_manager, "the photo manager of the export's transition template")
        .TAVO_FIELD(_VideoRenderer, "the user's video picture")
        .TAVO_FIELD(_VideoRendererBack, "the blurred backdrop behind the user's video")
        .TAVO_FIELD(VCR, "the object carrying the user's video player")
        .TAVO_FIELD(_SetOriginal, "the user's video at its own proportions, fitted")
        .TAVO_FIELD(_SetFitTOScale, "the fill box of the user's video")
        .TAVO_FIELD(_SetStretch, "the stretch box of the user's video")
        .TAVO_FIELD(_VideoParent, "parent of the user's video layer; hidden without a video")
        .TAVO_FIELD(startCalculate, "the progress count runs")
        .TAVO_FIELD(TotalLength, "length of the recording, seconds")
        .TAVO_FIELD(CurrentTime, "seconds still to record")
        .TAVO_FIELD(_Percentage, "progress label: a whole number and \"%\"")
        .TAVO_FIELD(Loader, "progress bar, its fill amount from 0 to 1")
        .TAVO_FIELD(VideoReadyNow, "progress reached 100")
        .TAVO_FIELD(_LoadingPanel, "hidden by the recorder when recording starts")
        .TAVO_FIELD(isSoundPlaying, "the watch for the song's end time runs")
        .TAVO_FIELD(CurrentSoundTime,
                    "the song's position, counted in frame time from the trim's start, seconds")
        .TAVO_FIELD(MainLoader, "progress indicator shown while recording")
        .TAVO_FIELD(DefaultVideoEffct, "the video layer used when no video effect is chosen")
        .TAVO_FIELD(VideoEffectParent, "parent of the chosen video effect")
        .TAVO_FIELD(IsParticleInstantiated, "assembly: the particle template is built")
        .TAVO_FIELD(IsFilterOrTransitionGenerated,
                    "assembly: the filter or transition template is built")
        .TAVO_FIELD(IsSoundLoaded, "assembly: the song is loaded")
        .TAVO_FIELD(_TavoClip, "the song clip to record")
        .TAVO_FIELD(_CurrentParticle, "the particle template built in the export")
        .TAVO_FIELD(_CurrentTheme, "the filter template built in the export")
        .TAVO_FIELD(CurrentMultipleImageTemplate, "the transition template built in the export")
        .TAVO_FIELD(CurrentFrame, "the decorative frame shown over the export, when one is chosen");
}

// The link holds functions rather than values because much of what they return does not exist yet:
// the song clip is filled in late in the assembly, by LoadMySound. Each call reads the field as it
// is at that moment.
void ApplyExportSetting::Awake() {
    // What the recorder reads of this scene: the song player, the clip and the loading panel.
    link_.song_player = [this] { return _Audio.get(); };
    link_.song_clip = [this] { return _TavoClip.get(); };
    // The camera recorded frames the final-output picture: the composition of the size with
    // the frame, the layer and the watermark over it.
    link_.main_camera = [this] { return _FinalOutputCamera.get(); };
    link_.hide_loading_panel = [this] { set_active(_LoadingPanel, false); };
    // The global pointer refers to a member of this component, so it must not outlive it;
    // OnDestroy clears it.
    ExportSceneLink::current = &link_;
    link_slideshow_to_export(engine());
}

// Both globals are cleared only if they still point here. If another export scene's component has
// already registered itself, tearing this one down must leave the newer registration alone.
void ApplyExportSetting::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
    if (ExportSceneLink::current == &link_) {
        ExportSceneLink::current = nullptr;
    }
}

// ---- First frame -------------------------------------------------------------------------

void ApplyExportSetting::Start() {
    engine().set_time_scale(1);
    engine().screen.sleep_timeout = Screen::never_sleep;
    instance = this;
    ExportController* record = ExportController::instance.get();
    ShowToast* toast = ShowToast::instance.get();
    try {
        Image& layer = *_LayerImage;
        layer.sprite =
            Ref<Sprite>(dynamic_cast<Sprite*>(record ? record->_LayerSprite.get() : nullptr));
        // Without a chosen layer the picture would cover the composition with its plain colour.
        layer.game_object().set_active(static_cast<bool>(layer.sprite));
    } catch (const std::exception& failure) {
        log(std::string("Layer Image Set Error === ") + failure.what());
    }
    // Done before the branches below, because the plain path and the user-video path both draw
    // into the targets set here.
    route_cameras();
    // The order of the tests decides when several flags are set: a fast transition wins over a
    // slideshow, and a slideshow over a user video. What is left is the photo path, which starts
    // its assembly at once.
    if (record && record->_IsFastTransition) {
        fast_transition_ = true;
        transitionDataExport handed;
        handed.Images = record->_FastTransitionUserImages;
        handed.TransitionBundle = record->_CurrentFastTransitionBundle;
        handed.TransitionPrefabName = record->_CurrentFastTransitionPrefabname;
        handed.Size = record->CurrentSize;
        handed.AudioClip = record->_FastTransitionAudio;
        handed.AudioStartTime = record->_FastTransitionAudioStartTime;
        handed.AudioEndTime = record->_FastTransitionAudioEndTime;
        handed.TotalVideoLength = record->VideoLenght;
        // The exporter is an optional hook. Without one the request is only logged, and none of
        // the other paths is tried in its place.
        if (fast_transition_export) {
            fast_transition_export(handed);
        } else {
            log("Fast Transition Export Error === no fast-transition exporter in this scene");
        }
    } else if (toast && toast->isPhotoSlideshow) {
        // Set before the task starts, because begin_recording and Update both read this flag to
        // leave out the steps that belong to a template export.
        slideshow_ = true;
        start_task("LoadSlideshowTheme", LoadSlideshowTheme());
    } else if (record && record->IsSelectedVideo) {
        // This path does not call LoadTavoMusic here. The assembly starts from watch_user_video,
        // when the player delivers its first frame, so that recording cannot begin before there is
        // a picture.
        set_up_user_video();
    } else {
        LoadTavoMusic();
    }
}

void ApplyExportSetting::route_cameras() {
    std::optional<SizeCode> size = current_size();
    if (!size) {
        log("Export Size Error === unknown size code \"" +
            (ExportController::instance ? state().CurrentSize : std::string()) + "\"");
        // With an unknown size the cameras and displays stay as the scene has them, and no final
        // target is made.
        return;
    }
    Ref<RenderTexture> target = composition_target(*size);
    if (Camera* camera = _MainCamera.get()) {
        camera->targetTexture = target;
    }
    if (Camera* camera = _VideoCamera.get()) {
        camera->targetTexture = video_target(*size);
    }
    Ref<RawImage> displays[] = {_ProjectorDisplay_9_16, _ProjectorDisplay_4_5,
                                _ProjectorDisplay_1_1, _ProjectorDisplay_16_9};
    Ref<RawImage> outputs[] = {_FinalOutPut_9_16, _FinalOutPut_4_5, _FinalOutPut_1_1,
                               _FinalOutPut_16_9};
    // The size's number is used as an index, so SizeCode must count in the order of the two arrays
    // above: 9:16, 4:5, 1:1, 16:9. A size with the value 2, for example, picks
    // _ProjectorDisplay_1_1 and _FinalOutPut_1_1. Reordering either the enum or an array would
    // show the wrong shape.
    int chosen = static_cast<int>(*size);
    for (RawImage* picture : {_Projector.get(), displays[chosen].get(), outputs[chosen].get()}) {
        if (picture) {
            picture->texture = Ref<Object>(target.get());
        }
    }
    // Switches the three other shapes off as well as the chosen one on, so the result does not
    // depend on what the scene had active.
    for (int i = 0; i < 4; ++i) {
        set_active(displays[i], i == chosen);
        set_active(outputs[i], i == chosen);
    }
    // The user-video layer of the composition shows the size's video target.
    if (GameObject* layer = _VideoParent.get()) {
        for (RawImage* picture : layer->get_components_in_children<RawImage>(true)) {
            picture->texture = Ref<Object>(video_target(*size).get());
        }
    }
    try {
        RenderTexture& composition = *target;
        // The final camera needs a target of its own because the final-output picture shows the
        // composition's target; drawing into that same texture would read and write it at once.
        // The size is copied from the composition, so a 720 x 900 composition gets a 720 x 900
        // final target.
        std::unique_ptr<RenderTexture> own =
            RenderTexture::create(composition.width(), composition.height(), Projector::depth_bits);
        if (!own) {
            throw std::runtime_error("the render target was refused");
        }
        // final_target_ owns the texture and the camera is handed a plain pointer to it, so the
        // member has to be kept for as long as the camera renders. Moving it in first means the
        // camera never points at a local that is about to go.
        final_target_ = std::move(own);
        _FinalOutputCamera->targetTexture = final_target_.get();
    } catch (const std::exception&) {
        log("Failed to set in final out cam");
    }
}

// ---- Template over the user's video --------------------------------------------------------

void ApplyExportSetting::set_up_user_video() {
    ExportController& record = state();
    IsParticleInstantiated = IsFilterOrTransitionGenerated = IsSoundLoaded = false;
    set_active(VideoEffectParent, true);
    std::optional<SizeCode> size = current_size();
    // A chosen effect replaces the default video layer, and the two are never both switched on
    // here. Without either of them the code simply goes on to the video itself.
    if (record.VideoEffect) {
        set_active(DefaultVideoEffct, false);
        GenerateVideoEffect(record.VideoEffect);
    } else if (GameObject* fallback = DefaultVideoEffct.get()) {
        // Off in the scene, so that exports without a video do not draw it.
        fallback->set_active(true);
        // Landscape is left out here and in the template code below: for that size the cameras
        // inside a template or effect keep the targets they came with.
        if (size && *size != SizeCode::landscape) {
            point_camera_and_picture(*fallback, video_target(*size));
            for (const auto& child : fallback->children()) {
                point_camera_and_picture(*child, video_target(*size));
            }
        }
    }
    set_active(_VideoParent, true);
    set_active(_VideoRenderer, true);
    if (RawImage* back = _VideoRendererBack.get()) {
        GameObject& object = back->game_object();
        object.set_active(true);
        object.rect.size_delta = record._VideoRendererBackHeightWight;
        object.transform.local_scale = record._VideoRendererBackScale;
    }
    LoadVideo(record.OriginalVidePath);
    // Gives the picture its preview size before the video has delivered anything. show_video_box
    // decides again at the first frame and may hide this box in favour of the fill or stretch box.
    if (RawImage* original = _SetOriginal.get()) {
        original->game_object().set_active(true);
        original->game_object().rect.size_delta = {record.RawImageWidth, record.RawImageHeight};
    }
}

// The reference may have lost its object or hold something other than a template; the cast catches
// both, and the export goes on without an effect.
void ApplyExportSetting::GenerateVideoEffect(Ref<Object> VideoEffect) {
    auto* effect_template = dynamic_cast<ObjectTemplate*>(VideoEffect.get());
    if (!effect_template) {
        log("Error Load Video Effect === the chosen video effect is gone");
        return;
    }
    GameObject& effect = effect_template->instantiate(*engine().active_scene(), Vec3{}, Vec3{});
    place_stretched(effect, VideoEffectParent.get());
    effect.transform.local_rotation = {};
    effect.set_active(true);
    std::optional<SizeCode> size = current_size();
    // Only the first child is pointed at the size's video target, unlike the default layer above,
    // where all children are. An effect's camera or picture has to sit on that child to be
    // redirected.
    if (size && *size != SizeCode::landscape && !effect.children().empty()) {
        point_camera_and_picture(*effect.children().front(), video_target(*size));
    }
}

void ApplyExportSetting::LoadVideo(const std::string& path) {
    GameObject* holder = VCR.get();
    tavo::VCR* controller = holder ? holder->get_component<tavo::VCR>() : nullptr;
    VideoPlayer* player = holder ? holder->get_component<VideoPlayer>() : nullptr;
    // Returning here also means that no first frame will arrive, so the assembly that waits for it
    // is not started.
    if (!controller || !player) {
        log("Error Load Video === no video player in the export scene");
        return;
    }
    controller->_mediaPlayer = player;
    controller->_loadingPlayer = player;
    // In fit mode the video is drawn at its fit box's size: decoded at that size, it costs
    // less to convert and is drawn one to one.
    const ExportController& record = state();
    std::optional<SizeCode> size = current_size();
    std::optional<PixelSize> recorded =
        size ? recorded_size(*size, record.VideoQuality) : std::nullopt;
    // Any mode other than the two named ones counts as fitted, including an empty string.
    const bool fitted = record._ScaleMode != "ScaleAndCrop" && record._ScaleMode != "StretchToFill";
    if (fitted && recorded && record.RawImageWidth > 0 && record.RawImageHeight > 0) {
        // The preview's box is measured on a canvas 720 wide, so it is scaled up to the recorded
        // width. With a recorded width of 1080 the scale is 1.5, and a 720 x 405 box gives a limit
        // of 1080 x 608: 607.5 is rounded up so that the decoded picture is not smaller than its
        // box.
        const float scale = static_cast<float>(recorded->width) / 720;
        player->SetSizeLimit(static_cast<int>(std::ceil(record.RawImageWidth * scale)),
                             static_cast<int>(std::ceil(record.RawImageHeight * scale)));
    }
    controller->videoStartTime = state().videoStartTime;
    controller->videoEndTime = state().videoEndTime;
    // Both callbacks and the trim times are set before getvideopath is called at the end, so they
    // are in place however soon the player reports a frame or a failure.
    controller->first_frame_in_export = [this](Texture2D* frame) { watch_user_video(frame); };
    // A video that cannot be played gives the export up: back in the preview, nothing made.
    controller->failure_in_export = [this](const std::string&) {
        // The scene change waits a frame, so it does not happen inside the player's own callback.
        // The coroutine takes the component as a parameter instead of capturing it: the lambda is
        // a temporary, and its captures would be gone by the time the coroutine resumes, while
        // parameters are kept in the coroutine's frame.
        start_task("VideoFailed", [](ApplyExportSetting& self) -> Task {
            co_await next_frame();
            if (ShowToast* toast = ShowToast::instance.get()) {
                toast->EndFailedExport();
            } else {
                self.engine().load_scene("_PreviewScreen");
            }
        }(*this));
    };
    controller->getvideopath(path);
}

void ApplyExportSetting::watch_user_video(Texture2D* frame) {
    // A frame that arrives while no export is under way is ignored, so it neither changes the
    // pictures nor starts an assembly.
    if (!ExportController::instance || !state().IsExport) {
        return;
    }
    Ref<Object> picture(frame);
    // All four pictures get the frame, whichever mode is chosen. show_video_box then picks the
    // visible box, so it only has to deal with size and visibility.
    for (RawImage* each :
         {_VideoRendererBack.get(), _SetFitTOScale.get(), _SetOriginal.get(), _SetStretch.get()}) {
        if (each) {
            each->texture = picture;
        }
    }
    show_video_box(frame);
    // The video is now on screen, so the rest of the assembly may start; this is the user-video
    // path's entry into the task chain.
    LoadTavoMusic();
}

// The box of the mode chosen in the preview, at its size there: the fit box at its zoom, the
// fill and stretch boxes by the video's shape.
void ApplyExportSetting::show_video_box(Texture2D* frame) {
    const ExportController& record = state();
    std::optional<SizeCode> size = current_size();
    RawImage* shown = _SetOriginal.get();
    std::optional<Vec2> box;
    // A size is taken over from the preview only if both sides are positive. Otherwise the box
    // stays empty and is worked out from the frame further down.
    if (record.RawImageWidth > 0 && record.RawImageHeight > 0) {
        box = Vec2{record.RawImageWidth, record.RawImageHeight};
    }
    // Without a usable frame the width and height passed on are 0. The logical size is read from
    // the image rather than the size of the texture.
    const bool framed = frame && frame->texture && !frame->texture->empty();
    const float W = framed ? static_cast<float>(frame->texture->image().logical_width) : 0;
    const float H = framed ? static_cast<float>(frame->texture->image().logical_height) : 0;
    if (size && record._ScaleMode == "ScaleAndCrop") {
        shown = _SetFitTOScale.get();
        box = fill_box(*size, W, H);
    } else if (size && record._ScaleMode == "StretchToFill") {
        shown = _SetStretch.get();
        box = stretch_box(*size);
    } else if (!box && size) {
        // Fitting from the video's shape is the last resort, used when the preview left no size.
        // If it gives no placement either, the box stays empty and the picture keeps the rectangle
        // it has.
        if (std::optional<FitPlacement> placed = fit_placement(*size, W, H)) {
            box = placed->box;
        }
    }
    // Switches off the boxes of the other modes, so that at most one of the three covers the
    // composition.
    for (RawImage* each : {_SetOriginal.get(), _SetFitTOScale.get(), _SetStretch.get()}) {
        if (each) {
            each->game_object().set_active(each == shown);
        }
    }
    if (shown && box) {
        auto& rect = shown->game_object().rect;
        // Both anchors sit at the parent's centre, so size_delta is the box's full size and does
        // not depend on the parent's. A zero anchored position then centres it.
        rect.anchor_min = rect.anchor_max = {0.5f, 0.5f};
        rect.anchored_position = {};
        rect.size_delta = *box;
    }
}

// ---- Assembly ------------------------------------------------------------------------------

void ApplyExportSetting::LoadTavoMusic() {
    // The flags must be lowered before LoadMyParticle runs. A template that is not bundled is
    // built within that call and raises its flag at once; a reset afterwards would wipe it out and
    // leave wait_for_particle waiting for ever.
    IsParticleInstantiated = IsFilterOrTransitionGenerated = IsSoundLoaded = false;
    ExportController* record = ExportController::instance.get();
    if (record && record->_IsFrameSelected && record->_CurrentFrame) {
        // Only a chosen frame lowers this flag. LoadFrame raises it again whether or not the frame
        // could be built, so a bad frame delays the recording but does not block it.
        frame_settled_ = false;
        start_task("LoadFrame", LoadFrame(record->_CurrentFrame, record->_FramePrefabName));
    }
    LoadMyParticle();
    start_task("WaitForParticle", wait_for_particle());
    start_task("WaitForFilterOrTransition", wait_for_filter_or_transition());
    start_task("WaitForSound", wait_for_sound());
}

// A user video takes the place of a filter or transition, so for it the next flag is raised
// directly and the chain moves on to the song.
Task ApplyExportSetting::wait_for_particle() {
    co_await wait_until([this] { return IsParticleInstantiated; });
    if (state().IsSelectedVideo) {
        IsFilterOrTransitionGenerated = true;
    } else {
        LoadMyFilterOrTransition();
    }
}

Task ApplyExportSetting::wait_for_filter_or_transition() {
    co_await wait_until([this] { return IsFilterOrTransitionGenerated; });
    LoadMySound();
}

Task ApplyExportSetting::wait_for_sound() {
    // The chosen frame is part of the picture from the first recorded frame on.
    co_await wait_until([this] { return IsSoundLoaded && frame_settled_; });
    // The beat settings come after all templates have been built and before capture starts, so the
    // first recorded frame already has them. A failure here is logged and the recording still
    // starts.
    if (BeatApplier* applier = BeatApplier::instance.get()) {
        try {
            applier->BeatsController();
        } catch (const std::exception& failure) {
            log(std::string("BEAT APPLIER === ") + failure.what());
        }
    }
    apply_export_beat_settings();
    StartCapturing();
}

// The beat applier reaches only the preview's objects; the export's own templates get the
// same slider values here, each on its own guard.
void ApplyExportSetting::apply_export_beat_settings() {
    BeatApplier* applier = BeatApplier::instance.get();
    if (!applier) {
        return;
    }
    try {
        applier->ApplyBeatSettingForParticles(*_CurrentParticle->get_component<ParticleData>());
    } catch (const std::exception&) {
    }
    try {
        applier->ApplyingBeatSettingForTheme(*_CurrentTheme->get_component<FilterData>());
    } catch (const std::exception&) {
    }
    try {
        applier->ApplyingBeatSettingForMultipleTheme(
            *CurrentMultipleImageTemplate->get_component<MultipleImageManager>());
    } catch (const std::exception&) {
    }
}

// Parent first, then the local values: these are relative to the new parent and overwrite whatever
// the template was saved with. Anchors from 0 to 1 with no extra size make a copy with a rectangle
// fill its parent.
void ApplyExportSetting::place_stretched(GameObject& copy, GameObject* parent) {
    copy.set_parent(parent);
    copy.transform.local_position = {};
    copy.transform.local_scale = {1, 1, 1};
    if (copy.has_rect) {
        copy.rect.anchor_min = {0, 0};
        copy.rect.anchor_max = {1, 1};
        copy.rect.anchored_position = {};
        copy.rect.size_delta = {};
    }
}

// A missing watermark is logged and does not stop the export.
void ApplyExportSetting::place_watermark() {
    try {
        WaterMark::instance->SetWaterMark("TopRandom");
    } catch (const std::exception& failure) {
        log(std::string("SOMETHING WENT WRONG TO SET WATERMARK : - ") + failure.what());
    }
}

void ApplyExportSetting::LoadMyParticle() {
    ExportController& record = state();
    // Two routes lead to the same flag. A bundled template is loaded by a task that raises
    // IsParticleInstantiated when it is done; a plain one is copied here and the flag is raised
    // before this method returns.
    if (record._IsBundle) {
        start_task("LoadAssetBundle",
                   LoadAssetBundle(record._currentParticleAssetBundle, record._particleObjectName));
        return;
    }
    GameObject* made = nullptr;
    if (!dynamic_cast<ObjectTemplate*>(record._CurrentParticlePrefab.get())) {
        log("Error Load Particle === no particle template in the state record");
    } else {
        made = copy_at_origin(engine(), record._CurrentParticlePrefab.get(),
                              "Error Load Particle === ");
    }
    if (made) {
        _CurrentParticle = made;
        place_stretched(*made, _ParticleParent.get());
    }
    ParticleData* data = made ? made->get_component<ParticleData>() : nullptr;
    if (data) {
        std::optional<SizeCode> size = current_size();
        if (size && *size != SizeCode::landscape) {
            // The variants are listed in SizeCode order, without landscape, and are picked by the
            // size's number. The landscape test above is therefore needed to keep the index inside
            // the array, and the loop hides the two variants that are not wanted.
            const Ref<GameObject>* variants[] = {&data->_720X1280, &data->_720X900,
                                                 &data->_720X720};
            for (int i = 0; i < 3; ++i) {
                set_active(*variants[i], i == static_cast<int>(*size));
            }
        }
    }
    if (made) {
        place_watermark();
    }
    if (data) {
        try {
            ApplyTexts(*data);
        } catch (const std::exception&) {
        }
        std::optional<SizeCode> size = current_size();
        if (size && *size != SizeCode::landscape) {
            // The template brings cameras of its own; pointing them at the composition's target
            // puts their picture into the recording.
            for (const Ref<Component>& each : data->_Cameras) {
                if (auto* camera = dynamic_cast<Camera*>(each.get())) {
                    camera->targetTexture = composition_target(*size);
                }
            }
        }
    }
    // Without a template the export still records the rest rather than wait for ever.
    IsParticleInstantiated = true;
}

// The arguments are taken by value on purpose: the coroutine is suspended while the archive loads,
// and references to the caller's strings could be dangling when it resumes.
Task ApplyExportSetting::LoadAssetBundle(Ref<Object> bundle, std::string PrefabName) {
    GameObject* made = nullptr;
    if (auto* archive = dynamic_cast<AssetArchive*>(bundle.get())) {
        TemplateRequest loading = archive->load_template_async(PrefabName);
        co_await wait_for(loading);
        made = copy_at_origin(engine(), loading, "Error Load Particle === ");
    } else {
        log("Error Load Particle === the template archive is not open");
    }
    if (!made) {
        // Without a template the export still records the rest rather than wait for ever.
        IsParticleInstantiated = true;
        co_return;
    }
    _CurrentParticle = made;
    place_stretched(*made, _ParticleParent.get());
    ParticleData* data = made->get_component<ParticleData>();
    std::optional<SizeCode> size = current_size();
    if (data && size && *size != SizeCode::landscape) {
        const Ref<GameObject>* variants[] = {&data->_720X1280, &data->_720X900, &data->_720X720};
        for (int i = 0; i < 3; ++i) {
            set_active(*variants[i], i == static_cast<int>(*size));
        }
    }
    place_watermark();
    // Runs as a task of its own beside the rest of this method, so the assembly does not wait for
    // it.
    start_task("ApplyBeatSettingForInstantiatedAssetBundle",
               ApplyBeatSettingForInstantiatedAssetBundle(made));
    if (data) {
        try {
            ApplyTexts(*data);
        } catch (const std::exception&) {
        }
        if (size && *size != SizeCode::landscape) {
            for (const Ref<Component>& each : data->_Cameras) {
                if (auto* camera = dynamic_cast<Camera*>(each.get())) {
                    camera->targetTexture = composition_target(*size);
                }
            }
        }
    }
    IsParticleInstantiated = true;
}

Task ApplyExportSetting::ApplyBeatSettingForInstantiatedAssetBundle(Ref<GameObject> Particle) {
    // The short wait lets the new template run for a moment before its settings are changed. Both
    // lookups sit inside the guard, so a failure ends in the log and leaves the export running.
    co_await wait_seconds(0.01);
    try {
        ParticleData& data = *Particle->get_component<ParticleData>();
        BeatApplier& applier = *BeatApplier::instance;
        applier.ApplyBeatSettingForParticles(data);
        applier.SimulationController(data);
    } catch (const std::exception& failure) {
        log(std::string("BEAT APPLIER === ") + failure.what());
    }
}

void ApplyExportSetting::ApplyTexts(ParticleData& data) {
    const std::vector<std::string>& texts = state()._myTextData_particle.data;
    // Text i goes to group i, and the shorter list sets the limit. With three texts and two groups
    // the third text is unused; with more groups than texts the remaining groups keep the
    // template's own wording.
    std::size_t groups = std::min(texts.size(), data.EditableText.size());
    for (std::size_t i = 0; i < groups; ++i) {
        const UserTextList& group = data.EditableText[i];
        for (const Ref<Component>& label : group._Text) {
            if (auto* text = dynamic_cast<Text*>(label.get())) {
                text->text = texts[i];
            }
        }
        for (const Ref<Component>& label : group._TextMeshPro) {
            if (auto* rich = dynamic_cast<RichText*>(label.get())) {
                rich->text = texts[i];
            }
        }
    }
}

void ApplyExportSetting::LoadMyFilterOrTransition() {
    // This point is reached only without a user video, so the video layer is hidden to keep it
    // from covering the photos.
    set_active(_VideoParent, false);
    ExportController& record = state();
    if (record._IsMultiTransaction) {
        LoadTransition(record._CurrentMultipleTransaction);
    } else {
        LoadFilter(record._CurrentThemePrefab);
    }
}

void ApplyExportSetting::LoadFilter(Ref<Object> Filter) {
    start_task("LoadFilter", filter_after_a_frame(std::move(Filter)));
}

// Slots may want a texture or a sprite, while the record may hold either, so the missing half is
// made here. A 1080 x 1920 texture gets a sprite with the rectangle 0, 0, 1080, 1920. The new
// objects are owned by made_pictures_, because the result carries no ownership. Anything else
// gives two empty parts, which callers test for.
ApplyExportSetting::PictureParts ApplyExportSetting::picture_parts(const Ref<Object>& picture) {
    PictureParts parts;
    if (auto* sprite = dynamic_cast<Sprite*>(picture.get())) {
        parts.sprite = sprite;
        auto texture = std::make_unique<Texture2D>(sprite->sprite.texture);
        parts.texture = texture.get();
        made_pictures_.push_back(std::move(texture));
    } else if (auto* texture = dynamic_cast<Texture2D*>(picture.get())) {
        parts.texture = texture;
        render::Sprite whole;
        whole.texture = texture->texture;
        if (texture->texture) {
            whole.rectangle = {0, 0, static_cast<float>(texture->texture->width()),
                               static_cast<float>(texture->texture->height())};
        }
        auto sprite_object = std::make_unique<Sprite>(std::move(whole));
        parts.sprite = sprite_object.get();
        made_pictures_.push_back(std::move(sprite_object));
    }
    return parts;
}

Task ApplyExportSetting::filter_after_a_frame(Ref<Object> filter) {
    co_await next_frame();
    GameObject* made =
        filter ? copy_at_origin(engine(), filter.get(), "Error Load Filter === ") : nullptr;
    if (made) {
        made->set_active(true);
        place_stretched(*made, _ThemeParent.get());
        _CurrentTheme = made;
        ExportController& record = state();
        if (FilterData* data = made->get_component<FilterData>()) {
            // Groups exist per size; when there are none for this one, the filter is still shown,
            // but without the user's photo and without a change of variant.
            if (std::vector<UserImageList>* groups = data->groups_for(record.CurrentSize)) {
                data->show_variant(record.CurrentSize);
                PictureParts photo = picture_parts(record._UserImage);
                auto* light = dynamic_cast<Material*>(record._LightMaterial.get());
                for (const UserImageList& group : *groups) {
                    if (photo.texture || photo.sprite) {
                        put_picture(group._Images, photo.texture, photo.sprite);
                    }
                    // The light material is put on each slot separately from the photo, so it is
                    // applied even if there was no photo to place.
                    if (data->AssignLight) {
                        for (const Ref<Component>& slot : group._Images) {
                            if (auto* image = dynamic_cast<Image*>(slot.get())) {
                                image->material = light;
                            } else if (auto* raw = dynamic_cast<RawImage*>(slot.get())) {
                                raw->material = light;
                            }
                        }
                    }
                }
            }
        }
    }
    // Raised whether or not a filter was made, since wait_for_filter_or_transition has no other
    // way to go on.
    IsFilterOrTransitionGenerated = true;
}

void ApplyExportSetting::LoadTransition(Ref<Object> Transition) {
    start_task("LoadTransition", transition_after_a_frame(std::move(Transition)));
}

Task ApplyExportSetting::transition_after_a_frame(Ref<Object> transition) {
    co_await next_frame();
    GameObject* made =
        transition ? copy_at_origin(engine(), transition.get(), "Error Load Transition === ")
                   : nullptr;
    if (made) {
        made->set_active(true);
        place_stretched(*made, _ThemeParent.get());
        CurrentMultipleImageTemplate = made;
        MultipleImageManager* manager = made->get_component<MultipleImageManager>();
        _manager = manager;
        std::optional<SizeCode> size = current_size();
        if (manager && size && *size != SizeCode::landscape) {
            // One list per size in SizeCode order; landscape has none and was excluded above,
            // which keeps the index within the three entries.
            std::vector<ImageData>* lists[] = {&manager->_ImageDataPortrait,
                                               &manager->_ImageDataInstaPortrait,
                                               &manager->_ImageDataSquare};
            const std::vector<Ref<Object>>& photos = state()._UserImages;
            std::vector<ImageData>& slots = *lists[static_cast<int>(*size)];
            // Stops at the shorter of the two lists: with five slots and three photos, slots 0 to
            // 2 are filled and the other two keep the template's pictures.
            for (std::size_t i = 0; i < slots.size() && i < photos.size(); ++i) {
                PictureParts photo = picture_parts(photos[i]);
                if (photo.texture || photo.sprite) {
                    put_picture(slots[i]._Image, photo.texture, photo.sprite);
                }
            }
            Ref<GameObject> variants[] = {manager->PortraitObject, manager->InstaPortraitObject,
                                          manager->SquareObject};
            for (int i = 0; i < 3; ++i) {
                set_active(variants[i], i == static_cast<int>(*size));
            }
        }
    }
    IsFilterOrTransitionGenerated = true;
}

void ApplyExportSetting::LoadMySound() {
    _TavoClip = Ref<AudioClip>(dynamic_cast<AudioClip*>(state()._CurrentAudioClip.get()));
    // Without a song the recording would end at its first frame, and the host finishes a
    // chosen song from its file: either way nothing is recorded.
    ShowToast* toast = ShowToast::instance.get();
    // A song the user picked has a file path that can be checked and named in messages. For any
    // other song only the loaded clip counts.
    const bool chosen = toast && toast->SDCardorDefalt == "1";
    std::string missing;
    if (!_TavoClip || _TavoClip->samples() == 0) {
        // The loader's own reason (too long, truncated, not a sound) names the file.
        std::string reason = chosen ? LoadedSong::of(engine()).refusal(toast->AudioPath) : "";
        missing = !reason.empty() ? reason
                  : chosen        ? "the song " + toast->AudioPath + " could not be loaded"
                                  : "the export has no song to play";
    } else if (chosen && !file_exists(toast->AudioPath)) {
        missing = "the song " + toast->AudioPath + " is gone";
    }
    if (!missing.empty()) {
        log("Error In Load Sound === " + missing);
        try {
            // IsSoundLoaded is deliberately left low on this path. wait_for_sound then never gets
            // to StartCapturing, and the recorder is told to end the export instead.
            published(engine(), ReplayCam::instance, "ReplayCam").fail_export();
        } catch (const std::exception& failure) {
            log(std::string("Error Start Recording === ") + failure.what());
        }
        return;
    }
    IsSoundLoaded = true;
}

Task ApplyExportSetting::LoadFrame(Ref<Object> _myTemplateAsset, std::string PrefabName) {
    GameObject* made = nullptr;
    if (auto* archive = dynamic_cast<AssetArchive*>(_myTemplateAsset.get())) {
        TemplateRequest loading = archive->load_template_async(PrefabName);
        co_await wait_for(loading);
        made = copy_at_origin(engine(), loading, "Error Load Frame === ");
    }
    if (made) {
        made->set_active(true);
        place_stretched(*made, _FrameParent.get());
        CurrentFrame = made;
    }
    // Raised on failure too, because wait_for_sound holds the recording back until the frame is
    // settled.
    frame_settled_ = true;
}

// ---- Recording -----------------------------------------------------------------------------

void ApplyExportSetting::RestartTransactionInPrafab() {
    // Exports with a filter or a user video have no transition template, and then there is nothing
    // to restart.
    MultipleImageManager* manager = MultipleImageManager::of(CurrentMultipleImageTemplate.get());
    if (!manager) {
        return;
    }
    ExportController& record = state();
    manager->restart_sequence(record.CurrentSize, static_cast<int>(record._UserImages.size()),
                              record.endTime - record.startTime);
}

void ApplyExportSetting::StartCapturing() {
    ExportController& record = state();
    // The transition restarts just before recording so that its first photo falls on the first
    // recorded frame. It is given the trim's length to spread the photos over.
    RestartTransactionInPrafab();
    begin_recording(record.AudioPath);
    // Only the trimmed part is recorded: a trim from 12.5 s to 42.5 s gives a length of 30 s,
    // which the progress count uses as its whole.
    TotalLength = record.endTime - record.startTime;
    if (AudioSource* player = _Audio.get()) {
        player->set_time(record.startTime);
    }
    CurrentSoundTime = record.startTime;
    // The position is kept as a start plus an elapsed time. Update adds to the elapsed part alone,
    // so both must be reset together here.
    sound_started_at_ = record.startTime;
    song_elapsed_ = 0;
    // The recording starts with the song at its start and the video at its trim start.
    if (GameObject* holder = VCR.get(); holder && record.IsSelectedVideo) {
        if (auto* controller = holder->get_component<tavo::VCR>()) {
            controller->OnVideoSeekSlider();
        }
        if (auto* player = holder->get_component<VideoPlayer>()) {
            player->ShowNow();
        }
    }
    CurrentTime = TotalLength;
    // From here Update takes over: one flag starts the progress count, the other the watch for the
    // song's end.
    startCalculate = true;
    isSoundPlaying = true;
    set_active(MainLoader, true);
    set_active(_DataLoaders, false);
}

Task ApplyExportSetting::LoadSlideshowTheme() {
    co_await next_frame();
    ShowToast& toast = *ShowToast::instance;
    GameObject* copy = nullptr;
    if (Object* theme = toast.SpamMovieTheme.get()) {
        if (copy_slideshow_theme) {
            copy = copy_slideshow_theme(*theme, *engine().active_scene());
        } else {
            log("Slideshow Export Error === no slideshow theme copier in this scene");
        }
    }
    if (copy) {
        toast.showPreview = copy;
        copy->set_parent(engine().find_object("PhotoslideshowTheme"));
        if (show_slideshow_variant) {
            show_slideshow_variant(*copy, toast.videoSizeNumber);
        }
    }
    // Comes before begin_recording, since the recorder is given the song's path and should find
    // the trimmed song there.
    keep_played_part_of_song(engine());
    begin_recording(ShowToast::MovieAudioPath);
    place_watermark();
    set_active(MainLoader, true);
    TotalLength = CurrentTime = static_cast<float>(ShowToast::totalThemeTime);
    // isSoundPlaying is not raised here: the slideshow runs only the progress count, and Update
    // leaves its song alone.
    startCalculate = true;
}

// The two steps are guarded separately, so a recorder that fails to start does not keep the
// capture flag from being set. Errors are logged and not passed on, and the caller continues with
// its own set-up.
void ApplyExportSetting::begin_recording(const std::string& audio_path) {
    try {
        published(engine(), ReplayCam::instance, "ReplayCam")
            .StartRecording(audio_path, persistent_folder(engine()));
    } catch (const std::exception& failure) {
        log(std::string("Error Start Recording === ") + failure.what());
    }
    // A slideshow does not use the capture controller, so its flag is left as it is.
    if (slideshow_) {
        return;
    }
    try {
        published(engine(), CaptureController::instance, "CaptureController").IsCapturing = true;
    } catch (const std::exception& failure) {
        log(std::string("Error Start Recording === ") + failure.what());
    }
}

// ---- Every frame ---------------------------------------------------------------------------

void ApplyExportSetting::Update() {
    float step = engine().time().delta_time;
    if (startCalculate) {
        CurrentTime -= step;
        // A trim without length is done at once; the count never runs past 100 %.
        int percent = 100;
        float done = 1;
        if (TotalLength > 0) {
            // With a length of 30 s and 7.6 s left, 22.4 s are done: 74.67, cut to 74 for the
            // label, while the bar is filled to about 0.747. Cutting instead of rounding keeps 100
            // from appearing before the time is up, and the clamp covers a last step that
            // overshoots.
            float counted = (TotalLength - CurrentTime) * 100 / TotalLength;
            percent = static_cast<int>(std::clamp(std::trunc(counted), 0.0f, 100.0f));
            done = std::clamp(1 - CurrentTime / TotalLength, 0.0f, 1.0f);
        }
        if (Text* label = _Percentage.get()) {
            label->text = std::to_string(percent) + "%";
        }
        if (Image* fill = Loader.get()) {
            fill->fillAmount = done;
        }
        if (percent == 100) {
            VideoReadyNow = true;
        }
    }
    // Tested outside the block above, so the count also stops if the flag is raised from
    // elsewhere. The label and bar keep their last values.
    if (VideoReadyNow) {
        startCalculate = false;
    }
    if (!slideshow_ && !fast_transition_ && isSoundPlaying && ExportController::instance) {
        // Counted in double from the trim start, so that long trims do not drift by a frame.
        if (CurrentSoundTime >= state().endTime - trim_tolerance) {
            // Lowered before the player is stopped, so the stop is issued once and not again on
            // each later frame.
            isSoundPlaying = false;
            if (AudioSource* player = _Audio.get()) {
                player->Stop();
            }
        } else {
            song_elapsed_ += step;
            CurrentSoundTime = static_cast<float>(sound_started_at_ + song_elapsed_);
        }
    }
}

}  // namespace tavo
