/*
 * Acts as the hub of the preview editor. mode() sorts the current work into slideshow, fast
 * transition, user video or beat template from flags in ShowToast and ExportController, and
 * Update, replay and the back action branch on the answer. Update follows the song player and sets
 * the time scale and replay button from it, while the replay handlers set time running and restart
 * song, picture and seek bar. Messages from the host arrive as text, and requests go back through
 * AndroidHost. Other components are reached through their static instance or by name through
 * NamedPeer, so an absent one usually means the step is skipped.
 */
#include "preview/setting_controller.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "app/android_host.hpp"
#include "app/export_controller.hpp"
#include "app/memory_optimize.hpp"
#include "app/named_peer.hpp"
#include "app/peer_finder.hpp"
#include "app/preferences.hpp"
#include "app/show_toast.hpp"
#include "audiosync/select_music.hpp"
#include "platform/anim/animator.hpp"
#include "platform/core/device_keys.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/reflection.hpp"
#include "preview/live_preview_creator.hpp"
#include "preview/overlays.hpp"
#include "preview/seekbar_manager.hpp"
#include "preview/slideshow_link.hpp"
#include "slideshow/bw_theme_image_loop.hpp"
#include "slideshow/music_select_from_sdcard.hpp"
#include "slideshow/theme_placement.hpp"
#include "template/filter_data.hpp"
#include "template/multiple_image_manager.hpp"
#include "template/select_text.hpp"
#include "template/template_loader.hpp"
#include "videobackground/select_video.hpp"

namespace tavo {

// The folders below reach the preview editor through `PreviewEditor`.
const PeerOf<PreviewEditor, SettingController> editor_peer;

// Methods are registered under a string written apart from the C++ identifier. Renaming a function
// alone therefore leaves its registered name unchanged, while changing the string affects whoever
// looks it up by text, in the way ChangeCanvas looks up LoadWholeData on the loader.
void SettingController::describe(Describer<SettingController>& d) {
    using Self = SettingController;
    d.TAVO_FIELD(_CurrentTheme, "the filter template in the preview")
        .TAVO_FIELD(_CurrentParticle, "the particle template in the preview")
        .TAVO_FIELD(_CurrentMultipleTransaction,
                    "the multi-photo transition template in the preview")
        .TAVO_FIELD(_UnSelectedThemeBorder, "a catalogue button's border when not chosen")
        .TAVO_FIELD(_SelectedThemeBorder, "a catalogue button's border when chosen")
        .TAVO_FIELD(_IsPaused, "the preview is frozen at the end of the song")
        .TAVO_FIELD(ReplayButton_MainPreview, "the replay button over the preview")
        .TAVO_FIELD(_FavTempButtonImage, "the favourite button's picture")
        .TAVO_FIELD(Beats, "the beat-strength slider")
        .TAVO_FIELD(Simmulation, "the particle-simulation slider")
        .TAVO_FIELD(_FavTemplateSprite,
                    "the favourite button's pictures: [0] not a favourite, [1] a favourite")
        .TAVO_FIELD(_LayerImage, "the overlay layer's picture in the preview")
        .TAVO_FIELD(_CurrentLoadedAssetBundle, "the archive of the loaded template")
        .TAVO_FIELD(_FavouriteButton, "the favourite button")
        .TAVO_FIELD(_SettingButton, "the settings button")
        .TAVO_FIELD(_LayerButton, "the layer button")
        .TAVO_FIELD(_MyLoadingPanel, "the preview's one busy indicator")
        .TAVO_FIELD(WaterMarkRemover,
                    "the remove-watermark button, shown while exports carry the watermark")
        .TAVO_FIELD(VideoStory,
                    "the video-story control, hidden when a template or transition loads")
        .TAVO_FIELD(_SettingPanel, "the sliding settings panel, with states \"0\" and \"1\"")
        .TAVO_FIELD(_FitToScreenbtn, "the video's fit button (one of the three fit buttons shows)")
        .TAVO_FIELD(_Fillbtn, "the video's fill button")
        .TAVO_FIELD(_Stretchbtn, "the video's stretch button")
        .TAVO_FIELD(_VideoPositionBtnParent, "parent of the video's fit buttons")
        .TAVO_FIELD(_LayerCounter, "the layer number label")
        .TAVO_FIELD(CounterParent, "parent of the layer number label")
        .TAVO_FIELD(MaxZoom, "the video zoom's highest value, sent to the host")
        .TAVO_FIELD(MinZoom, "the video zoom's lowest value, sent to the host")
        .TAVO_FIELD(ZoomDependencyOnWidth,
                    "the zoom value is the fit box's width (false: its height)")
        .TAVO_FIELD(RawImageWidth, "shown width of the video's picture")
        .TAVO_FIELD(RawImageHeight, "shown height of the video's picture")
        .TAVO_FIELD(CurrentValue, "the last zoom value the host sent")
        .method("OnReplayClick", &Self::OnReplayClick, "plays the work again from the song's start")
        .method("OnBackClick", &Self::OnBackClick,
                "the back action: asks the host whether to leave the preview")
        .method("OnFavouriteClick", &Self::OnFavouriteClick,
                "tells the host the template's favourite button was pressed")
        .method("OpenFrame", &Self::OpenFrame, "asks the host to open its frame gallery")
        .method("OpenStickers", &Self::OpenStickers, "asks the host to open its sticker gallery")
        .method("OnLayerButtonClicked", &Self::OnLayerButtonClicked, "shows the next overlay layer")
        .method("FitToScreen", &Self::FitToScreen,
                "the fit button's press: the video fills the work, and the fill button shows")
        .method("Fill", &Self::Fill,
                "the fill button's press: the video is stretched, and the stretch button shows")
        .method("Stretch", &Self::Stretch,
                "the stretch button's press: the whole video fits, and the fit button shows")
        .method("RefreshBeatsSlider", &Self::RefreshBeatsSlider,
                "sets the beat slider back to its default (10)")
        .method("RefreshSimulationSlider", &Self::RefreshSimulationSlider,
                "sets the simulation slider back to its default (15)")
        .method("RemoveWaterMark", &Self::RemoveWaterMark,
                "the next export goes without the watermark")
        .method("FinalExport", &Self::FinalExport,
                "completes the state record and loads the export scene")
        .method("ChangeCanvas", &Self::ChangeCanvas,
                "changes the aspect ratio and reloads the template in it", "size code 0 to 3")
        .method("OnSelectQuality", &Self::OnSelectQuality, "chooses the export quality and exports",
                "720, 480 or 360")
        .method("ShowTextPanel", &Self::ShowTextPanel,
                "asks the host to open its text editor on the work's texts", "ignored")
        .method("OnSettingButtonClick", &Self::OnSettingButtonClick,
                "plays the settings panel's state \"0\" or \"1\" (its two positions)", "0 or 1")
        .method("ChangefavouriteButtonSprite", &Self::ChangefavouriteButtonSprite,
                "shows the favourite button off (\"0\") or on (anything else)", "0 or 1")
        .method("VideoSizeChange", &Self::VideoSizeChange,
                "zooms the video's fit box, as the host's zoom slider moves", "zoom value, decimal")
        .method("checkAndroidVersion", &Self::checkAndroidVersion,
                "the device's Android API level, which chooses the recorder", "API level, decimal")
        .method("NothingIsChanged", &Self::NothingIsChanged,
                "the host closed a panel without a change: the song is heard again", "ignored");
}

namespace {

// A host operation whose failure leaves every state as it was.
void host_call(const std::string& method, const std::vector<std::string>& texts = {}) {
    try {
        AndroidHost::Call(method, texts);
    } catch (const std::exception&) {
    }
}

// Null covers both cases, no SelectMusic and no audio source on it, so callers need a single
// check.
AudioSource* song_player() {
    SelectMusic* music = SelectMusic::instance.get();
    return music ? music->_AudioSource.get() : nullptr;
}

// The whole text as a number, or an error naming it.
float parse_number(const std::string& text) {
    char* end = nullptr;
    float value = std::strtof(text.c_str(), &end);
    // The end pointer must reach the end of the text, so "12.5" passes and "12px" fails at the
    // "p". strtof also reads "inf" and "nan" and overflows to infinity; the finite check rejects
    // all of these.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
        throw std::invalid_argument("not a number: '" + text + "'");
    }
    return value;
}

int parse_whole_number(const std::string& text) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // Where long has 64 bits, the range check refuses a value such as 3000000000 before the cast
    // to int would change it.
    if (text.empty() || end != text.c_str() + text.size() || value < INT32_MIN ||
        value > INT32_MAX) {
        throw std::invalid_argument("not a whole number: '" + text + "'");
    }
    return static_cast<int>(value);
}

}  // namespace

// Returns a reference to the member itself, so a caller can point the part at another object as
// well as read it.
Ref<GameObject>& SettingController::part(PreviewPart which) {
    switch (which) {
        case PreviewPart::loading_panel:
            return _MyLoadingPanel;
        case PreviewPart::shown_template:
            return _CurrentParticle;
        case PreviewPart::shown_filter:
            return _CurrentTheme;
        case PreviewPart::shown_transition:
            return _CurrentMultipleTransaction;
        case PreviewPart::water_mark_remover:
            return WaterMarkRemover;
        case PreviewPart::video_story:
            return VideoStory;
        case PreviewPart::video_position_buttons:
            return _VideoPositionBtnParent;
        case PreviewPart::setting_button:
            return _SettingButton;
        case PreviewPart::layer_button:
            // Leaves the switch for the return below it, which also gives the function a result
            // for a value outside the listed cases.
            break;
    }
    return _LayerButton;
}

void SettingController::Awake() {
    instance = this;
    link_slideshow_to_preview(engine());
    engine().screen.sleep_timeout = Screen::never_sleep;
    if (Preferences::GetInt("GoToMain") == 1) {
        // The flag is cleared before the host is called, so a launch that fails is logged once and
        // not tried again at the next Awake.
        Preferences::SetInt("GoToMain", 0);
        try {
            AndroidHost::Call("LuanchApp");
        } catch (const std::exception& failure) {
            log(std::string("Error Launch ") + failure.what());
        }
    }
}

// Copies the sliders' positions into the export state, so an export has values even if no slider
// is moved. The beat strength is stored without its sign: a slider at -10 gives 10.
void SettingController::Start() {
    if (ExportController* state = ExportController::instance.get()) {
        if (Slider* beats = Beats.get()) {
            state->_beatsValue = std::abs(beats->value);
        }
        if (Slider* simulation = Simmulation.get()) {
            state->_sumulationValue = simulation->value;
        }
        // RemoveWaterMark sets this flag, so a preview started later with the same state keeps the
        // button as it is instead of showing it again.
        if (!state->IsRemoveWaterMark) {
            show(WaterMarkRemover, true);
        }
    }
    if (ShowToast::instance && ShowToast::instance->isGotoPlayer) {
        // A one-time request: it is reset first, so it does not reach the host again at the next
        // Start, even when the call fails.
        ShowToast::instance->isGotoPlayer = false;
        host_call("LoadVideo");
    }
    if (ExportController::instance) {
        // The quality used unless OnSelectQuality replaces it.
        ExportController::instance->VideoQuality = 720;
    }
    link_text_editor();
    MemoryOptimize::CleanMomory();
}

// Holds for beat templates only. Either sign is enough: _IsPaused, which Update sets when the song
// is not playing, or a time scale of 0, which the seek bar also sets at its end.
bool SettingController::frozen_at_song_end() const {
    return mode() == Mode::beat_template && (_IsPaused || engine().time().time_scale == 0);
}

void SettingController::link_text_editor() {
    SelectText* texts = SelectText::instance.get();
    if (!texts) {
        return;
    }
    // Through the instance: the editor may outlive this controller by a frame.
    texts->preview.is_paused = [] {
        SettingController* controller = SettingController::instance.get();
        return controller && controller->frozen_at_song_end();
    };
    // Restarts the song and gives the seek bar the trimmed length: a start of 12 and an end of 42
    // give 30 s. The time scale is not set here; in beat template mode Update raises it to 1 once
    // the player reports that it is playing.
    texts->preview.resume = [] {
        if (SelectMusic* music = SelectMusic::instance.get()) {
            music->PlaySound();
        }
        ExportController* state = ExportController::instance.get();
        if (SeekbarManager* bar = SeekbarManager::instance.get(); bar && state) {
            bar->StartSeekBaars(state->endTime - state->startTime);
        }
    };
}

// The order of the tests is the priority: the slideshow flag wins over both others, and a fast
// transition wins over a selected video. With no flag set, or with neither object present, the
// answer is beat_template, so code for that mode must cope with a missing ExportController. The
// other two modes read from ExportController imply that it exists.
SettingController::Mode SettingController::mode() {
    if (ShowToast::instance && ShowToast::instance->isPhotoSlideshow) {
        return Mode::slideshow;
    }
    ExportController* state = ExportController::instance.get();
    if (state && state->_IsFastTransition) {
        return Mode::fast_transition;
    }
    if (state && state->IsSelectedVideo) {
        return Mode::user_video;
    }
    return Mode::beat_template;
}

void SettingController::show(const Ref<GameObject>& object, bool shown) {
    if (GameObject* found = object.get()) {
        found->set_active(shown);
    }
}

// Only user videos and beat templates take their time scale from the song player. In the slideshow
// and fast transition modes it is left alone here, so for a fast transition the freeze comes from
// the seek bar running out.
void SettingController::Update() {
    Mode now = mode();
    AudioSource* player = song_player();
    if (now == Mode::user_video) {
        GameObject* panel = _MyLoadingPanel.get();
        bool loading = panel && panel->active_self();
        // While the busy indicator is up, a silent player does not count as the end of the song,
        // so neither the replay button nor the time scale is touched.
        if (!loading && player) {
            if (player->isPlaying()) {
                show(ReplayButton_MainPreview, false);
                engine().set_time_scale(1);
            } else {
                show(ReplayButton_MainPreview, true);
                pause_video_player();
                engine().set_time_scale(0);
            }
        }
    } else if (now == Mode::beat_template) {
        TemplateLoader* loader = TemplateLoader::instance.get();
        if (loader && loader->IsDataLoading) {
            // Loading takes priority over the player: time runs even if the last song has ended
            // and had frozen the preview.
            engine().set_time_scale(1);
        } else if (player) {
            // Without a song player there is nothing to follow; the preview is left alone.
            bool playing = player->isPlaying();
            // Button, time scale and _IsPaused all follow the same reading on each frame. A time
            // scale set elsewhere in this mode is therefore overwritten at the next Update that
            // finds a player.
            show(ReplayButton_MainPreview, !playing);
            engine().set_time_scale(playing ? 1 : 0);
            _IsPaused = !playing;
        }
    }
    // Stands outside the mode branches, so the key works in all four modes; OnBackClick itself
    // decides whether to ignore it.
    if (DeviceKeys* keys = engine().service<DeviceKeys>();
        keys && keys->went_down(DeviceKey::escape)) {
        OnBackClick();
    }
}

// ---- replay ----------------------------------------------------------------------------------

void SettingController::OnReplayClick() {
    switch (mode()) {
        case Mode::slideshow:
            replay_slideshow();
            break;
        case Mode::fast_transition:
            replay_fast_transition();
            break;
        case Mode::user_video:
            replay_user_video();
            break;
        case Mode::beat_template:
            replay_beat_template();
            break;
    }
}

// Rebuilds the slideshow in stages: remove the old copy, make a new one, choose its variant, play
// the music. The removing, copying and music stages catch their own exceptions, so a failure in
// one is logged and the later ones still run.
void SettingController::replay_slideshow() {
    engine().set_time_scale(1);
    ShowToast* toast = ShowToast::instance.get();
    try {
        if (GameObject* shown = toast ? toast->showPreview.get() : nullptr) {
            engine().destroy(*shown);
        }
        if (toast) {
            // Emptied after the removal so that, if the copy below fails, show_slideshow_variant
            // finds nothing instead of the destroyed object.
            toast->showPreview.reset();
        }
    } catch (const std::exception& failure) {
        log(std::string("Slideshow preview not removed: ") + failure.what());
    }
    try {
        if (Object* theme = toast ? toast->SpamMovieTheme.get() : nullptr) {
            if (GameObject* copy = copy_slideshow_theme(*theme)) {
                // Stored before it is given a parent, so a failure in set_parent still leaves the
                // copy recorded and the next replay can remove it.
                toast->showPreview = copy;
                copy->set_parent(engine().find_object("PhotoslideshowTheme"));
            }
        }
    } catch (const std::exception& failure) {
        log(std::string("Slideshow theme not copied: ") + failure.what());
    }
    // Must come after the copy, because the variant is chosen on the object now held in
    // showPreview.
    show_slideshow_variant(toast ? toast->videoSizeNumber : 0);
    show(ReplayButton_MainPreview, false);
    try {
        play_slideshow_music();
    } catch (const std::exception& failure) {
        log(std::string("Slideshow music not played: ") + failure.what());
    }
}

void SettingController::replay_fast_transition() {
    engine().set_time_scale(1);
    show(ReplayButton_MainPreview, false);
    play_fast_transition_song();
    if (SeekbarManager* bar = SeekbarManager::instance.get()) {
        // mode() answers fast_transition only when an ExportController exists, so the call from
        // OnReplayClick meets the need for one here. The seek bar gets the stored video length,
        // not the song's trim range.
        bar->StartSeekBaars(ExportController::instance->VideoLenght);
    }
    restart_fast_transition();
}

void SettingController::replay_user_video() {
    // As with a fast transition, user_video is answered only with an ExportController present; a
    // new caller would have to make sure of that itself.
    ExportController& state = *ExportController::instance;
    engine().set_time_scale(1);
    NamedPeer("SelectVideo").set("isPlayStart", true);
    if (SelectMusic* music = SelectMusic::instance.get()) {
        music->PlaySound();
    }
    replay_video_player();
    if (SeekbarManager* bar = SeekbarManager::instance.get()) {
        bar->StartSeekBaars(state.endTime - state.startTime);
    }
    show(ReplayButton_MainPreview, false);
}

// Song and seek bar restart for both kinds of template, but the picture differs: a multi-photo
// transition is restarted by the loader and given new timing, while a single-photo filter only has
// its animation replayed.
void SettingController::replay_beat_template() {
    ExportController* state = ExportController::instance.get();
    engine().set_time_scale(1);
    SelectMusic* music = SelectMusic::instance.get();
    if (music) {
        music->PlaySound();
    }
    TemplateLoader* loader = TemplateLoader::instance.get();
    if (state && state->_IsMultiTransaction) {
        if (loader) {
            loader->RestartTransactionInPrafab();
        }
        if (LivePreviewCreator* catalogue = LivePreviewCreator::instance.get()) {
            // The timing depends on the number of user photos and the clip's length, with 0
            // standing in when there is no SelectMusic. The three results are handed to the
            // catalogue in the same order.
            std::array<float, 3> timing = ManageTransaction(
                static_cast<int>(state->_UserImages.size()), music ? music->_ClipLength : 0);
            catalogue->ApplyUserImageToLiveTransition({timing.begin(), timing.end()});
        }
    } else {
        try {
            // The filter is searched for in steps: the theme on show, else the loader's
            // single-image template, then a FilterData on that object itself, else the first one
            // among its children.
            GameObject* theme = _CurrentTheme.get();
            if (!theme && loader) {
                theme = loader->CurrentSingleImageTemplate.get();
            }
            FilterData* filter = theme ? theme->get_component<FilterData>() : nullptr;
            if (!filter && theme) {
                std::vector<FilterData*> inside = theme->get_components_in_children<FilterData>();
                filter = inside.empty() ? nullptr : inside.front();
            }
            if (!filter) {
                // The exceptions thrown in this block do not leave it. They lead to the one log
                // line below, and the seek bar is still restarted.
                throw std::runtime_error("no filter template on show");
            }
            auto* animator = dynamic_cast<Animator*>(filter->_MyAnimator.get());
            if (!animator) {
                throw std::runtime_error("the filter template has no animator");
            }
            animator->play("0", 0);
        } catch (const std::exception& failure) {
            log(std::string("Filter animation not restarted: ") + failure.what());
        }
    }
    if (SeekbarManager* bar = SeekbarManager::instance.get(); bar && state) {
        bar->StartSeekBaars(state->endTime - state->startTime);
    }
}

// ---- buttons -----------------------------------------------------------------------------------

void SettingController::OnBackClick() {
    // Going back is ignored while a slideshow is still loading. Both the escape key in Update and
    // the registered back action pass through this check.
    if (mode() == Mode::slideshow && slideshow_is_loading()) {
        return;
    }
    try {
        AndroidHost::Call("mShowBackFromPreviewDailog");
    } catch (const std::exception& failure) {
        log(std::string("ERROR mShowBackFromPreviewDailog === ") + failure.what());
    }
}

void SettingController::OnFavouriteClick() {
    host_call("FavourtiteTemplateManager");
}

void SettingController::OpenFrame() {
    host_call("OpenFramePanel");
}

void SettingController::OpenStickers() {
    host_call("OpenStickerPanel");
}

void SettingController::OnLayerButtonClicked() {
    if (LayerManagement* layers = LayerManagement::instance.get()) {
        layers->OnLayerButtonClicked();
    }
}

// The three buttons form a cycle, and the visible one names the scaling now in use. Pressing fit
// applies "Fill" and shows the fill button, pressing fill applies "Stretch", and pressing stretch
// returns to "FitToScreen". Method name and applied scaling are therefore one step apart on
// purpose of the cycle.
void SettingController::FitToScreen() {
    show(_FitToScreenbtn, false);
    show(_Fillbtn, true);
    video_background("Fill");
}

void SettingController::Fill() {
    show(_Fillbtn, false);
    show(_Stretchbtn, true);
    video_background("Stretch");
}

void SettingController::Stretch() {
    show(_Stretchbtn, false);
    show(_FitToScreenbtn, true);
    video_background("FitToScreen");
}

void SettingController::RefreshBeatsSlider() {
    if (Slider* beats = Beats.get()) {
        beats->set_value(10);
    }
}

void SettingController::RefreshSimulationSlider() {
    if (Slider* simulation = Simmulation.get()) {
        simulation->set_value(15);
    }
}

void SettingController::RemoveWaterMark() {
    show(WaterMarkRemover, false);
    if (ExportController* state = ExportController::instance.get()) {
        state->IsRemoveWaterMark = true;
    }
}

void SettingController::FinalExport() {
    ShowToast* toast = ShowToast::instance.get();
    // For the code "0" the song path is built from the clip's name, so a clip called "intro" gives
    // "intro.mp3". With another code the path already recorded is kept. The export scene loads in
    // each case.
    if (toast && toast->SDCardorDefalt == "0") {
        AudioSource* player = song_player();
        if (AudioClip* clip = player ? player->clip.get() : nullptr) {
            toast->AudioPath = clip->name() + ".mp3";
        } else {
            log("Export without a song clip: the song path is left as it was");
        }
    }
    engine().load_scene("_ExportScene");
}

// ---- host messages -------------------------------------------------------------------------

void SettingController::ChangeCanvas(const std::string& CanvasID) {
    ExportController* state = ExportController::instance.get();
    // Choosing the size already in use ends here and avoids a reload. Without an ExportController
    // there is nothing to compare with, and the reload goes ahead.
    if (state && CanvasID == state->CurrentSize) {
        return;
    }
    // The code and the loader are both checked before anything is written, so a bad message leaves
    // the record and the busy indicator untouched.
    if (CanvasID != "0" && CanvasID != "1" && CanvasID != "2" && CanvasID != "3") {
        throw std::invalid_argument("unknown size code '" + CanvasID + "'");
    }
    TemplateLoader* loader = TemplateLoader::instance.get();
    if (!loader) {
        throw std::runtime_error("no template loader to rebuild the preview");
    }
    // The new size goes into a copy of the record. That copy is stored back in the loader and also
    // written as the text passed to LoadWholeData, so the two agree.
    UserData changed = loader->_UserData;
    changed.CurrentSize = CanvasID;
    loader->_UserData = changed;
    std::string json = write_record(changed);
    if (SelectText* texts = SelectText::instance.get()) {
        texts->IsCanvasChange = true;
    }
    // Set before the load is called, so that Update keeps time running during the rebuild instead
    // of freezing it on a silent player.
    loader->IsDataLoading = true;
    show(_MyLoadingPanel, true);
    const MethodInfo* load = loader->type().method("LoadWholeData");
    if (!load) {
        throw std::runtime_error("the template loader cannot rebuild the preview");
    }
    load->call(loader->type().self_of(loader), json);
}

void SettingController::OnSelectQuality(const std::string& Size) {
    ExportController* state = ExportController::instance.get();
    if (!state) {
        return;
    }
    state->IsExport = true;
    // Only these three texts are accepted. "1080", for example, becomes 0, and the call ends
    // before VideoQuality changes or the export scene loads.
    int quality = Size == "360" ? 360 : Size == "480" ? 480 : Size == "720" ? 720 : 0;
    if (quality == 0) {
        return;
    }
    state->VideoQuality = quality;
    FinalExport();
}

void SettingController::ShowTextPanel(const std::string&) {
    ExportController* state = ExportController::instance.get();
    if (!state) {
        return;
    }
    // Particle and title texts count together: two of one and one of the other give 3, and the
    // editor opens with both lists in one record. Only a total of 0 sends the other message.
    std::size_t count =
        state->_myTextData_particle.data.size() + state->_myTextData_Title.data.size();
    if (count == 0) {
        host_call("NoEditableTextPanel", {""});
        return;
    }
    EditableTextData texts;
    texts._myTextData_particle = state->_myTextData_particle;
    texts._myTextData_Title = state->_myTextData_Title;
    host_call("EditInput", {write_record(texts)});
}

void SettingController::OnSettingButtonClick(const std::string& state) {
    // Other values are dropped here, so the animator is asked only for the states "0" and "1".
    if (state != "0" && state != "1") {
        return;
    }
    if (Animator* panel = _SettingPanel.get()) {
        panel->play(state);
    }
}

void SettingController::ChangefavouriteButtonSprite(const std::string& favourite) {
    // Anything but "0", an empty text included, counts as a favourite. The size check below leaves
    // the picture alone when the list has no sprite at that index.
    std::size_t index = favourite == "0" ? 0 : 1;
    Image* picture = _FavTempButtonImage.get();
    if (picture && index < _FavTemplateSprite.size()) {
        picture->sprite = _FavTemplateSprite[index];
    }
}

void SettingController::VideoSizeChange(const std::string& value) {
    float zoom = parse_number(value);
    // Both sides are divisors below, depending on the direction of the zoom. The check comes
    // before CurrentValue is stored, so a refused message changes nothing.
    if (RawImageWidth <= 0 || RawImageHeight <= 0) {
        throw std::invalid_argument("the video's size is not known yet");
    }
    CurrentValue = zoom;
    // The zoom value is one side of the box, and the other follows from the video's proportions.
    // For a 1920 by 1080 picture, a zoom of 960 on the width gives a height of 960 * 1080 / 1920 =
    // 540.
    float width = ZoomDependencyOnWidth ? zoom : zoom * RawImageWidth / RawImageHeight;
    float height = ZoomDependencyOnWidth ? zoom * RawImageHeight / RawImageWidth : zoom;
    size_video_fit_box(width, height);
    if (ExportController* state = ExportController::instance.get()) {
        // The result goes to the export state only. The controller's own width and height stay as
        // they were, so each later zoom starts from the same proportions.
        state->RawImageWidth = width;
        state->RawImageHeight = height;
    }
}

void SettingController::checkAndroidVersion(const std::string& level) {
    // Parsed before ShowToast is looked up, so malformed text raises an error whether or not there
    // is an object to store it in.
    int parsed = parse_whole_number(level);
    if (ShowToast* toast = ShowToast::instance.get()) {
        toast->androidVertion = parsed;
    }
}

void SettingController::NothingIsChanged(const std::string&) {
    if (AudioSource* player = song_player()) {
        // Undoes a mute without restarting the song, so it goes on from wherever the player
        // stands.
        player->mute = false;
    }
    show(_MyLoadingPanel, false);
}

// ---- the components of other folders ----------------------------------------------------------

bool SettingController::slideshow_is_loading() {
    std::optional<Json> loading = NamedPeer("LoadSlideshow").get("ISLoadingTemplate");
    // A missing answer or one that is not a boolean counts as not loading, so the back action is
    // not blocked by it.
    return loading && loading->is_boolean() && loading->get<bool>();
}

GameObject* SettingController::copy_slideshow_theme(Object& theme) {
    Engine* running = Engine::current();
    return running ? place_theme(*running, &theme, "Slideshow theme not copied: ") : nullptr;
}

void SettingController::show_slideshow_variant(int index) {
    ShowToast* toast = ShowToast::instance.get();
    if (GameObject* shown = toast ? toast->showPreview.get() : nullptr) {
        show_theme_variant(*shown, index);
    }
}

// The song starts again at its trim start, with the trim loop's count.
void SettingController::play_slideshow_music() {
    if (MusicSelectFromSDCard* music = MusicSelectFromSDCard::instance.get()) {
        music->PlayAudio();
    }
}

void SettingController::play_fast_transition_song() {
    NamedPeer("TransitionLoader").call("PlaySound");
}

// The fast transition's scene is switched off and on again and its animations start over; its
// root is the one object of the preview that carries a transition template record.
void SettingController::restart_fast_transition() {
    // Without such a record nothing happens. Otherwise the animations are restarted after the
    // scene is active again, each in the state it reports at that moment.
    if (Component* record = NamedPeer("Cadrel.TemplateData").component()) {
        GameObject& scene = record->game_object();
        scene.set_active(false);
        scene.set_active(true);
        for (Animator* animation : scene.get_components_in_children<Animator>(true)) {
            animation->play(animation->current_state(), 0);
        }
    }
}

void SettingController::video_background(const char* scale_mode) {
    // The text is used directly as the name of the method to call on SelectVideo, so "Fill",
    // "Stretch" and "FitToScreen" must match the names registered there.
    NamedPeer("SelectVideo").call(scale_mode);
}

void SettingController::replay_video_player() {
    NamedPeer player("VCR");
    // The seek handler is called before the play handler, and replay_user_video has already
    // restarted the song by then.
    player.call("OnVideoSeekSlider");
    player.call("OnPlayButton");
}

void SettingController::pause_video_player() {
    NamedPeer("VCR").call("OnPauseButton");
}

void SettingController::size_video_fit_box(float width, float height) {
    SelectVideo* selector = SelectVideo::instance.get();
    if (RawImage* box = selector ? selector->_SetOriginal.get() : nullptr) {
        box->game_object().rect.size_delta = {width, height};
    }
}

// ---- what the video background asks of the preview ----------------------------------------

void SettingController::show_video_loading(bool shown) {
    // In user video mode this indicator also holds Update back: while it is shown, the time scale
    // and replay button stay as they are.
    show(_MyLoadingPanel, shown);
}

void SettingController::show_video_buttons(bool shown) {
    show(_VideoPositionBtnParent, shown);
}

// Puts the button cycle at its first step. It changes only which button shows; the scaling itself
// is not applied here.
void SettingController::show_fit_button() {
    show(_FitToScreenbtn, true);
    show(_Fillbtn, false);
    show(_Stretchbtn, false);
}

void SettingController::hide_video_buttons() {
    // Goes through pointers to the members, so the list does not copy the references.
    for (const Ref<GameObject>* each :
         {&_VideoPositionBtnParent, &_FitToScreenbtn, &_Fillbtn, &_Stretchbtn}) {
        show(*each, false);
    }
}

VideoZoom SettingController::video_zoom() const {
    // The values are passed by position, so their order has to match that of VideoZoom.
    // set_video_zoom writes the same five back by name.
    return {MinZoom, MaxZoom, ZoomDependencyOnWidth, RawImageWidth, RawImageHeight};
}

void SettingController::set_video_zoom(const VideoZoom& zoom) {
    MinZoom = zoom.MinZoom;
    MaxZoom = zoom.MaxZoom;
    ZoomDependencyOnWidth = zoom.ZoomDependencyOnWidth;
    // VideoSizeChange refuses to work until both of these sides are above zero.
    RawImageWidth = zoom.RawImageWidth;
    RawImageHeight = zoom.RawImageHeight;
}

void SettingController::start_seek_bar(float seconds) {
    if (SeekbarManager* bar = SeekbarManager::instance.get()) {
        bar->StartSeekBaars(seconds);
    }
}

void SettingController::build_video_effects(const std::string& size) {
    if (LivePreviewCreator* catalogue = LivePreviewCreator::instance.get()) {
        catalogue->GenerateLivePreviewForVideoEffect(size);
    }
}

}  // namespace tavo
