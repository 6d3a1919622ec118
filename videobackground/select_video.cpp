/*
 * Puts a video of the user's choice behind the template preview and takes it away again. A load
 * checks the payload, silences the song, replaces the player object, records path and trim for the
 * loader, the export state and VCR, and then hands the path to VCR. VCR answers through
 * WaitForPrepareVideo, which leads to the song, the remembered scale mode and the host's zoom
 * range, or through VideoFailed, which takes the video off again. The three scale modes read the
 * video's size from the backdrop's texture, so they do nothing until a frame has been put there.
 */
#include "videobackground/select_video.hpp"

#include <exception>
#include <vector>

#include "app/android_host.hpp"
#include "app/export_controller.hpp"
#include "app/memory_optimize.hpp"
#include "app/numbers.hpp"
#include "audiosync/select_music.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/movie/video_player.hpp"
#include "platform/video/scale_mode.hpp"
#include "template/output_sizes.hpp"
#include "template/projector.hpp"
#include "template/template_loader.hpp"
#include "videobackground/vcr.hpp"
#include "videobackground/video_controls.hpp"
#include "videobackground/video_fitting.hpp"

namespace tavo {
namespace {

// Does nothing for an empty reference, so callers can pass scene fields that were not filled in.
void set_active(const Ref<GameObject>& object, bool active) {
    if (GameObject* found = object.get()) {
        found->set_active(active);
    }
}

// Switches the whole object that carries the picture, its children included, not just the picture
// component.
void set_active(const Ref<RawImage>& picture, bool active) {
    if (RawImage* found = picture.get()) {
        found->game_object().set_active(active);
    }
}

// Host calls are best effort: a failure is logged and the sequence goes on.
void host_call(const std::string& method, const std::vector<std::string>& texts) {
    try {
        AndroidHost::Call(method, texts);
    } catch (const std::exception& failure) {
        log("Host Call Error === " + method + ": " + failure.what());
    }
}

// Callers take an empty result as "no size to work with" and leave boxes, pictures and zoom range
// as they are.
std::optional<SizeCode> current_size() {
    ExportController* state = ExportController::instance.get();
    return parse_size_code(state ? state->CurrentSize : "");
}

// Shortens a number for the host: 1.5 becomes "1.500000" and then "1.5". At most six decimals
// survive, as std::to_string writes no more.
std::string decimal(float value) {
    std::string text = std::to_string(value);
    while (text.size() > 1 && text.back() == '0') {
        text.pop_back();
    }
    // The dot ends the loop above, which keeps the zeros of the whole part: 10 goes from
    // "10.000000" to "10." and then to "10".
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

// Holds the trim twice: the host's own text goes into the loader's user data, the numbers go to
// VCR and the export state.
struct VideoPayload {
    std::string path;
    std::string start_text;
    std::string end_text;
    float start = 0;
    float end = 0;
};

// "path?start?end", start and end in milliseconds with start before end; the reason otherwise.
std::optional<VideoPayload> parse_payload(const std::string& text, std::string& reason) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Splits at each '?' and keeps empty pieces: "a.mp4?0?5000" gives "a.mp4", "0" and "5000",
    // while "?0?5000" gives an empty path that is refused below. Pieces after the third are not
    // read.
    while (true) {
        std::size_t mark = text.find('?', from);
        parts.push_back(text.substr(from, mark == std::string::npos ? mark : mark - from));
        if (mark == std::string::npos) {
            break;
        }
        from = mark + 1;
    }
    if (parts.size() < 3) {
        reason = "it has no start and end (path?start?end)";
        return std::nullopt;
    }
    // Fills path and the two texts only; the numbers stay 0 until every check has passed.
    VideoPayload payload{parts[0], parts[1], parts[2]};
    std::optional<float> start = parse_float(parts[1]);
    std::optional<float> end = parse_float(parts[2]);
    if (!start || !end) {
        reason = "its start and end are not numbers of milliseconds";
        return std::nullopt;
    }
    if (payload.path.empty()) {
        reason = "it names no file";
        return std::nullopt;
    }
    // Equal times are refused too, as 3000 to 3000 leaves nothing to play. A start of 0 is
    // allowed.
    if (*start < 0 || *start >= *end) {
        reason = "its start is not before its end";
        return std::nullopt;
    }
    payload.start = *start;
    payload.end = *end;
    return payload;
}

}  // namespace

// The host calls these methods with one string. LoadVideoToLyrics reads it as the payload; the
// other four ignore it.
void SelectVideo::describe(Describer<SelectVideo>& d) {
    using S = SelectVideo;
    d.TAVO_FIELD(VideoRenderer, "parent of the three video boxes; on while a video is loaded")
        .TAVO_FIELD(_SetOriginal, "the video at its own proportions, fitted")
        .TAVO_FIELD(_SetFitTOScale, "the video's fill box")
        .TAVO_FIELD(_SetStretch, "the video's stretch box")
        .TAVO_FIELD(VideoRendererBack, "the blurred backdrop; its texture has the video's size")
        .TAVO_FIELD(_VideoDisplay, "the video player's display, whose scale mode follows the fit")
        .TAVO_FIELD(MediaPlayer, "object template of the video player")
        .TAVO_FIELD(LastMediaPlayer, "the video player of the current video")
        .TAVO_FIELD(_VideoWidth, "the video's width in pixels")
        .TAVO_FIELD(_VideoHeight, "the video's height in pixels")
        .TAVO_FIELD(_RendererWith, "the fit box's width in pixels")
        .TAVO_FIELD(_RendererHeight, "the fit box's height in pixels")
        .TAVO_FIELD(isPlayStart,
                    "playback starts at once (set by a replay); else it waits one frame")
        .method("LoadVideoToLyrics", &S::LoadVideoToLyrics,
                "lays the template over the user's video, trimmed", "path?start?end (milliseconds)")
        .method("ClearVideo", &S::ClearVideo, "removes the user's video", "ignored")
        .method("FitToScreen", &S::FitToScreen,
                "fits the whole video into the work, over a blurred copy", "ignored")
        .method("Fill", &S::Fill, "fills the work with the video, cropping it", "ignored")
        .method("Stretch", &S::Stretch, "stretches the video to the work's shape", "ignored");
}

// VCR finds this object through `instance`; while it is empty, VCR can only log a failure or pass
// it to the export's callback.
void SelectVideo::Awake() {
    instance = this;
}

void SelectVideo::OnDestroy() {
    // Only the registered object clears the entry, so destroying another one does not unhook the
    // one in use.
    if (instance.get() == this) {
        instance.reset();
    }
}

// ---- loading ---------------------------------------------------------------------------------

void SelectVideo::LoadVideoToLyrics(const std::string& VideoData) {
    // Runs before the payload is checked, so the effects are built even when the load is then
    // refused. Without a state record the size passed is "0".
    if (VideoControls* controls = VideoControls::find()) {
        ExportController* state = ExportController::instance.get();
        controls->build_video_effects(state ? state->CurrentSize : "0");
    }
    LoadVideoProcess(VideoData, true);
}

// Prepares everything and ends by handing the path to VCR; the picture comes later, with the first
// frame. In the preview the loading panel and IsDataLoading stay on until PlayVideoNow or
// VideoFailed clears them. A failure can come back while this call is still running, so whatever
// VideoFailed undoes must be set before the last line.
void SelectVideo::LoadVideoProcess(const std::string& VideoData, bool isSoundPlayable) {
    // A payload that cannot be a video changes nothing: what plays goes on playing.
    std::string reason;
    std::optional<VideoPayload> payload = parse_payload(VideoData, reason);
    if (!payload) {
        log("Video Load Error === payload \"" + VideoData + "\" refused: " + reason);
        // Ends a loading state that may already be showing. VideoFailed would not do here, because
        // it also switches off the video that is playing.
        if (VideoControls* controls = VideoControls::find()) {
            controls->show_video_loading(false);
        }
        if (TemplateLoader* loader = TemplateLoader::instance.get()) {
            loader->IsDataLoading = false;
        }
        host_call("EnableFooter", {""});
        return;
    }

    // 1-3. Out of any pause, the host's footer off, the video's containers on.
    isPlayStart = false;
    // Only a full stop is undone; any other time scale, such as 0.5, is kept.
    if (engine().time().time_scale == 0) {
        engine().set_time_scale(1);
    }
    host_call("DisableFooter", {" "});
    // Both are looked up once for all the steps below. Either may be null, and then its steps are
    // skipped while the rest goes on.
    TemplateLoader* loader = TemplateLoader::instance.get();
    VideoControls* controls = VideoControls::find();
    if (loader) {
        set_active(loader->_VideoContainer, true);
        set_active(loader->VideoEffectParent, true);
        set_active(loader->_SingleImageContainer, false);
        set_active(loader->_MultipleImageContainer, false);
    }
    if (controls) {
        controls->show_video_loading(true);
    }
    // 4. The song waits for the video.
    if (SelectMusic* music = SelectMusic::instance.get()) {
        if (AudioSource* song = music->_AudioSource.get()) {
            // Stopped and also muted: the mute lasts until PlayVideoNow has started the song
            // again.
            song->Stop();
            song->mute = true;
        }
    }
    // 5. The video effect renders the size's video target, which the video's container shows.
    if (loader) {
        // The effect in use comes first; the default one is pointed at the target only when there
        // is none.
        if (GameObject* effect = loader->CurrentVideoEffect.get()) {
            loader->point_at_video_target(*effect);
        } else if (GameObject* fallback = loader->VideoEffectDefault.get()) {
            loader->point_at_video_target(*fallback);
        }
        show_video_target(loader->_VideoContainer.get());
    }
    // 6. One player object at a time: the old one goes before the new one is made.
    if (GameObject* old = LastMediaPlayer.get()) {
        // VCR may still be subscribed to this player. Its unsubscribe compares its reference with
        // the stored pointer before it uses the pointer, so it can run after this.
        engine().destroy_immediate(*old);
    }
    // Cleared by hand so that nothing of the old player is left here if making the new one throws.
    LastMediaPlayer.reset();
    VCR* controller = VCR::instance.get();
    try {
        // A throw is only logged and the load goes on. If VCR then has no loading player,
        // getvideopath reports it and the failure takes the usual way through VideoFailed.
        ObjectTemplate& made_from = *MediaPlayer;
        GameObject& made = made_from.instantiate(*game_object().scene(), &game_object());
        LastMediaPlayer = &made;
        if (controller) {
            VideoPlayer* player = made.get_component<VideoPlayer>();
            // Both roles get the same component, because VCR's player() returns nothing unless
            // both are set. If the template has no VideoPlayer both become null.
            controller->_mediaPlayer = player;
            controller->_loadingPlayer = player;
        }
    } catch (const std::exception& failure) {
        log(std::string("Error Load Video Player === ") + failure.what());
    }
    // 7. Memory back before the new video's frames come.
    try {
        // Placed after the old player is destroyed, so what it held can be released, and before
        // the new file is opened.
        MemoryOptimize::CleanMomory();
    } catch (const std::exception& failure) {
        log(std::string("Failed To Clean Memory === ") + failure.what());
    }
    // 8-11. The loader waits; the boxes and the backdrop are on; the choice is recorded.
    if (loader) {
        loader->IsDataLoading = true;
    }
    // Switches on the parent only; which of the three boxes shows is settled by show_box once a
    // frame is there.
    set_active(VideoRenderer, true);
    set_active(VideoRendererBack, true);
    ExportController* state = ExportController::instance.get();
    if (state) {
        // Must come before LoadVideo: an open that fails at once runs VideoFailed, which clears
        // both values. Set afterwards, they would outlive the failure and name a video that did
        // not open.
        state->OriginalVidePath = payload->path;
        state->IsSelectedVideo = true;
    } else {
        log("Video Load === no state record: the video is not recorded for the export");
    }
    if (loader) {
        const UserData& old = loader->_UserData;
        // A fresh record, so a field not copied below goes back to its default. A new field in
        // UserData that should survive a video load has to be added here.
        UserData data;
        data.imagesPath = old.imagesPath;
        data.ParticleBundlePath = old.ParticleBundlePath;
        data.PrefabName = old.PrefabName;
        data.SongPath = old.SongPath;
        data.AudioStartTime = old.AudioStartTime;
        data.AudioEndTime = old.AudioEndTime;
        data.CurrentSize = old.CurrentSize;
        // The trim is stored as the host wrote it, so no float formatting changes it.
        data.videoStartPosition = payload->start_text;
        data.videoEndPosition = payload->end_text;
        data.VideoPath = payload->path;
        data.IsVideo = "1";
        // Has to be the last step, because `old` refers to the very record that is replaced here.
        loader->_UserData = std::move(data);
    }
    if (controller) {
        // VCR needs the trim before it gets the path: getvideopath checks the start against the
        // video's length and sets the loop window from these two values.
        controller->videoStartTime = payload->start;
        controller->videoEndTime = payload->end;
    }
    if (state) {
        state->videoStartTime = payload->start;
        state->videoEndTime = payload->end;
    }
    // 12.
    LoadVideo(payload->path, isSoundPlayable);
}

// Leaves the pictures alone in landscape, and also when the container, the projector or a known
// size is missing.
void SelectVideo::show_video_target(GameObject* container) {
    Projector* projector = Projector::instance.get();
    std::optional<SizeCode> size = current_size();
    if (!container || !projector || !size || *size == SizeCode::landscape) {
        return;
    }
    RenderTexture* target = projector->video_target(*size).get();
    for (RawImage* picture : container->get_components_in_children<RawImage>(true)) {
        picture->texture = Ref<Object>(target);
    }
}

// The sound flag is accepted but not used. A missing VCR is treated like a file that will not
// open, so the loading state set up by the load is taken down again.
void SelectVideo::LoadVideo(const std::string& path, bool) {
    if (VCR* controller = VCR::instance.get()) {
        controller->getvideopath(path);
    } else {
        VideoFailed(path, "no playback controller in the scene");
    }
}

// Reached from inside a load when the open fails at once, or later from VCR's Update when no frame
// can be decoded, so it looks up all it needs itself. The player object stays until the next load
// destroys it, and the scale mode is kept.
void SelectVideo::VideoFailed(const std::string& path, const std::string& reason) {
    log("Video Load Error === " + path + ": " + reason);
    if (VideoControls* controls = VideoControls::find()) {
        controls->show_video_loading(false);
        controls->hide_video_buttons();
    }
    if (TemplateLoader* loader = TemplateLoader::instance.get()) {
        loader->IsDataLoading = false;
    }
    // Nothing of the video stays in use: the export would not find it either.
    if (ExportController* state = ExportController::instance.get()) {
        state->OriginalVidePath.clear();
        state->IsSelectedVideo = false;
    }
    set_active(VideoRenderer, false);
    set_active(VideoRendererBack, false);
    host_call("EnableFooter", {""});
}

// ---- playback start ------------------------------------------------------------------------

void SelectVideo::WaitForPrepareVideo() {
    // VCR calls this after it has given the frame to the backdrop and the boxes. That order
    // matters, since the scale modes read the video's size from the backdrop.
    if (TemplateLoader* loader = TemplateLoader::instance.get()) {
        loader->isImagesOrVideoLoadedComplete = true;
    }
    start_task("PlayVideoNow", PlayVideoNow());
}

Task SelectVideo::PlayVideoNow() {
    if (!isPlayStart) {
        // A load clears isPlayStart, so this wait applies after a load. It lets VCR's event
        // handler finish, which seeks the video to its start and plays it, before the song begins.
        co_await next_frame();
    }
    VideoControls* controls = VideoControls::find();
    if (controls) {
        controls->show_video_buttons(true);
    }
    if (SelectMusic* music = SelectMusic::instance.get()) {
        AudioSource* song = music->_AudioSource.get();
        if (song) {
            // Play and PlaySound both run while the song is still muted from the load; the mute is
            // lifted last.
            song->Play();
        }
        music->PlaySound();
        if (song) {
            song->mute = false;
        }
    }
    ExportController* state = ExportController::instance.get();
    // A load does not change the mode, so a new video opens in the one last used. An empty or
    // unknown mode means fit.
    const std::string mode = state ? state->_ScaleMode : std::string();
    if (mode == "ScaleAndCrop" || mode == "StretchToFill") {
        // The zoom range comes from the fit box: it takes this video's size, though hidden.
        if (read_video_size()) {
            size_fit_box();
        }
        mode == "ScaleAndCrop" ? Fill() : Stretch();
    } else {
        FitToScreen();
        if (controls) {
            controls->show_fit_button();
        }
    }
    if (controls) {
        controls->show_video_loading(false);
    }
    if (TemplateLoader* loader = TemplateLoader::instance.get()) {
        loader->IsDataLoading = false;
    }
    if (controls && state) {
        // The length comes from the state's startTime and endTime, not from the video's trim: 10
        // and 30 give 20.
        controls->start_seek_bar(state->endTime - state->startTime);
    }
    // Comes last because it reads the fit box's size, which the branches above have just set.
    DelayVideoPlay();
}

// The zoom range of the fit box, whatever mode is shown, for the host's slider.
void SelectVideo::DelayVideoPlay() {
    VideoControls* controls = VideoControls::find();
    ExportController* state = ExportController::instance.get();
    std::optional<SizeCode> size = current_size();
    RawImage* fit_box = _SetOriginal.get();
    // Starts from the present values, so whatever is not worked out below is written back
    // unchanged. Without controls the struct's defaults go to the host.
    VideoZoom zoom = controls ? controls->video_zoom() : VideoZoom{};
    if (fit_box) {
        const Vec2 box = fit_box->game_object().rect.size_delta;
        zoom.RawImageWidth = box.x;
        zoom.RawImageHeight = box.y;
        if (state) {
            state->RawImageWidth = box.x;
            state->RawImageHeight = box.y;
        }
        // Outside the three sizes served the range stays as it was.
        std::optional<Vec2> canvas = size ? video_canvas_size(*size) : std::nullopt;
        // The range is found only if the size has a canvas and zoom_range gives a result; either
        // one missing skips the block.
        if (std::optional<ZoomRange> range = canvas ? zoom_range(box, *canvas) : std::nullopt) {
            zoom.MinZoom = range->min;
            zoom.MaxZoom = range->max;
            zoom.ZoomDependencyOnWidth = range->by_width;
        }
    }
    if (controls) {
        controls->set_video_zoom(zoom);
    }
    // The host gets two texts, the minimum first, even when no new range was found. They are sent
    // before the footer comes back.
    host_call("VideoZoomSliderValue", {decimal(zoom.MinZoom), decimal(zoom.MaxZoom)});
    host_call("EnableFooter", {""});
    MemoryOptimize::CleanMomory();
}

// ---- scale modes -----------------------------------------------------------------------------

bool SelectVideo::read_video_size() {
    // The backdrop may have no texture, one of another kind, or one without pixels. Each case
    // returns false and keeps the sizes read last. For a 3840 x 2160 video decoded at 1920 x 1080
    // the stored size is 3840 x 2160.
    RawImage* back = VideoRendererBack.get();
    auto* frame = back ? dynamic_cast<Texture2D*>(back->texture.get()) : nullptr;
    if (!frame || !frame->texture || frame->texture->empty()) {
        return false;
    }
    // The video's own size, also when its frames were decoded smaller.
    _VideoWidth = static_cast<float>(frame->texture->image().logical_width);
    _VideoHeight = static_cast<float>(frame->texture->image().logical_height);
    if (ExportController* state = ExportController::instance.get()) {
        state->_VideoRendererBackHeightWight = {_VideoWidth, _VideoHeight};
    }
    return true;
}

// Boxes are compared by pointer and missing ones skipped. With a null `shown`, every box that
// exists goes off, and the display's mode is still set.
void SelectVideo::show_box(RawImage* shown, int display_mode) {
    for (RawImage* box : {_SetOriginal.get(), _SetFitTOScale.get(), _SetStretch.get()}) {
        if (box) {
            box->game_object().set_active(box == shown);
        }
    }
    if (GameObject* display_object = _VideoDisplay.get()) {
        if (auto* display = display_object->get_component<VideoDisplay>()) {
            display->scaleMode = display_mode;
        }
    }
}

void SelectVideo::set_box_size(RawImage* box, Vec2 size) {
    if (box) {
        box->game_object().rect.size_delta = size;
    }
}

// Works from the stored width and height, so read_video_size has to succeed first. The result also
// holds the backdrop's scale, which FitToScreen applies and PlayVideoNow leaves unused.
std::optional<FitPlacement> SelectVideo::size_fit_box() {
    std::optional<SizeCode> size = current_size();
    if (!size) {
        return std::nullopt;
    }
    std::optional<FitPlacement> placed = fit_placement(*size, _VideoWidth, _VideoHeight);
    if (placed) {
        // When no placement is found the box keeps its earlier size.
        set_box_size(_SetOriginal.get(), placed->box);
    }
    return placed;
}

void SelectVideo::FitToScreen(const std::string&) {
    std::optional<SizeCode> size = current_size();
    // Leaves before anything is changed, so a call without a frame or a known size keeps both the
    // picture and the recorded mode.
    if (!read_video_size() || !size) {
        return;
    }
    const float W = _VideoWidth, H = _VideoHeight;
    // The width at a height of 720, then the height at a width of 720: a 1920 x 1080 video gives
    // 1280 and 405. The box on screen is sized by size_fit_box instead.
    _RendererWith = W * 720 / H;
    _RendererHeight = H * 720 / W;
    ExportController* state = ExportController::instance.get();
    if (RawImage* back = VideoRendererBack.get()) {
        back->game_object().rect.size_delta = {W, H};
    }
    show_box(_SetOriginal.get(), static_cast<int>(ScaleMode::ScaleToFit));
    if (std::optional<FitPlacement> placed = size_fit_box()) {
        // The backdrop has the video's pixel size, and one factor on all axes enlarges it without
        // distortion: at 1.5, 1920 x 1080 covers 2880 x 1620. The state record gets the same
        // factor.
        const float s = placed->backdrop_scale;
        if (RawImage* back = VideoRendererBack.get()) {
            back->game_object().transform.local_scale = {s, s, s};
        }
        if (state) {
            state->_VideoRendererBackScale = {s, s, s};
        }
    }
    if (state) {
        // PlayVideoNow compares this text to choose the mode of the next video, so the spelling
        // must match there.
        state->_ScaleMode = "ScaleToFit";
    }
}

void SelectVideo::Fill(const std::string&) {
    std::optional<SizeCode> size = current_size();
    if (!read_video_size() || !size) {
        return;
    }
    _RendererHeight = 720;
    show_box(_SetFitTOScale.get(), static_cast<int>(ScaleMode::ScaleAndCrop));
    // Without a result the box is still shown, at the size it had.
    if (std::optional<Vec2> box = fill_box(*size, _VideoWidth, _VideoHeight)) {
        set_box_size(_SetFitTOScale.get(), *box);
    }
    if (ExportController* state = ExportController::instance.get()) {
        state->_ScaleMode = "ScaleAndCrop";
        // Resets the recorded scale only; the backdrop object's own scale is not touched here.
        state->_VideoRendererBackScale = {1, 1, 1};
    }
}

void SelectVideo::Stretch(const std::string&) {
    std::optional<SizeCode> size = current_size();
    // The stretch box depends on the size code alone, yet a frame is still required, and the read
    // refreshes the stored video size.
    if (!read_video_size() || !size) {
        return;
    }
    show_box(_SetStretch.get(), static_cast<int>(ScaleMode::StretchToFill));
    if (std::optional<Vec2> box = stretch_box(*size)) {
        set_box_size(_SetStretch.get(), *box);
    }
    if (ExportController* state = ExportController::instance.get()) {
        state->_ScaleMode = "StretchToFill";
        state->_VideoRendererBackScale = {1, 1, 1};
    }
    if (TemplateLoader* loader = TemplateLoader::instance.get()) {
        loader->isImagesOrVideoLoadedComplete = true;
    }
}

// ---- leaving video mode ----------------------------------------------------------------------

void SelectVideo::ClearVideo(const std::string&) {
    // Unlike VideoFailed this also resets the mode, so the next video opens fitted.
    if (ExportController* state = ExportController::instance.get()) {
        state->OriginalVidePath.clear();
        state->IsSelectedVideo = false;
        state->_ScaleMode = "ScaleToFit";
    }
    set_active(VideoRenderer, false);
    set_active(VideoRendererBack, false);
    if (VideoControls* controls = VideoControls::find()) {
        controls->hide_video_buttons();
    }
    // The player stays until the next load replaces it, but nothing shows it: it rests.
    if (VCR* controller = VCR::instance.get()) {
        // IsSelectedVideo was cleared above, so with a state record VCR's Update returns before
        // its trim check and cannot seek and play the paused video again.
        controller->OnPauseButton();
    }
}

}  // namespace tavo
