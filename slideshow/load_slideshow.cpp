/*
 * Loads the slideshow in two strands that meet at one flag. A photo batch is read one file at a
 * time into VideoMakerData::Card_GetImages, and AllImageLoadingDone goes up when the last one is
 * through. A theme request waits for that flag, then opens the archive, places the theme, picks
 * its variant and loads the music. Later requests reuse those photos: they swap the theme, rebuild
 * it or change its variant. The loading panel goes up when work starts and has to come down on
 * every way out, failures included.
 */
#include "slideshow/load_slideshow.hpp"

#include <cstdio>
#include <filesystem>

#include "app/android_host.hpp"
#include "app/export_controller.hpp"
#include "app/memory_optimize.hpp"
#include "app/named_peer.hpp"
#include "app/numbers.hpp"
#include "app/show_toast.hpp"
#include "audiosync/select_music.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/loading/file_requests.hpp"
#include "slideshow/bw_theme_image_loop.hpp"
#include "slideshow/music_select_from_sdcard.hpp"
#include "slideshow/slideshow_links.hpp"
#include "slideshow/theme_placement.hpp"
#include "slideshow/video_maker_data.hpp"
#include "template/payload_forms.hpp"
#include "template/projector.hpp"
#include "template/set_resolution.hpp"
#include "template/template_loader.hpp"
#include "template/user_photos.hpp"

namespace tavo {

void LoadSlideshow::describe(Describer<LoadSlideshow>& d) {
    using L = LoadSlideshow;
    d.TAVO_FIELD(themeVal, "the last theme payload, split at \"?\"")
        .TAVO_FIELD(_ImageLoadingText, "progress text of the photo loading")
        .TAVO_FIELD(ImageCounter, "photos of the batch read so far")
        .TAVO_FIELD(ISLoadingTemplate, "a photo batch or a theme is loading")
        .TAVO_FIELD(AllImageLoadingDone, "every photo of the batch is read")
        .TAVO_FIELD(TotalNoOfImagePath, "photos in the batch")
        .TAVO_FIELD(isImageReselect,
                    "the photos were reselected: the theme is rebuilt once they are read")
        .method("ChangeImages", &L::ChangeImages, "gives the slideshow its photos", "path?path?...")
        .method("reselectImage", &L::reselectImage,
                "replaces the slideshow's photos and rebuilds the theme at once", "path?path?...")
        .method("LoadImageBack", &L::LoadImageBack, "reads one photo of the slideshow's batch",
                "photo path")
        .method("LoadThemeFromStorage", &L::LoadThemeFromStorage,
                "loads a slideshow theme once the photos are read",
                "archive?theme?song?orientation[?start?end]")
        .method("ChangeTheme", &L::ChangeTheme, "replaces the slideshow theme, keeping the photos",
                "archive?theme")
        .method("ThemeLoad", &L::ThemeLoad, "builds the loaded theme again with the current photos",
                "ignored")
        .method("changeThemeOriantaionAndColor", &L::changeThemeOriantaionAndColor,
                "switches a story theme's orientation and black or white variant",
                "variant 0 to 5: square, portrait, landscape, then the same in black")
        .method("soundButtonManage", &L::soundButtonManage,
                "shows the movie theme's reset-sound button (\"true\") or hides it",
                "true or false")
        .method("GridsoundButtonManage", &L::GridsoundButtonManage,
                "shows the story theme's reset-sound button (\"true\") or hides it",
                "true or false")
        .method("GridOrSlideshow", &L::GridOrSlideshow,
                "sizes the preview for a story grid (\"0\") or a movie slideshow", "0 or 1")
        .method("BlackToWhite", &L::BlackToWhite,
                "the black/white toggle changed: the story theme's variant follows")
        .method("ResetSoundClick", &L::ResetSoundClick,
                "a reset-sound button was pressed: the theme's own song returns");
}

void LoadSlideshow::Start() {
    instance = this;
}

void LoadSlideshow::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
}

namespace {

// A host that throws costs a log line and not the load in progress. Without explicit texts the
// host method gets one empty string.
void host_call(const std::string& method, const std::vector<std::string>& texts = {""}) {
    try {
        AndroidHost::Call(method, texts);
    } catch (const std::exception& failure) {
        log("Error In " + method + " === " + failure.what());
    }
}

void show(GameObject* object, bool shown) {
    if (object) {
        object->set_active(shown);
    }
}

void show(const Ref<GameObject>& object, bool shown) {
    show(object.get(), shown);
}

// Null when the preview has not linked its callback or has no panel; show() accepts null, so
// callers can pass the result straight on.
GameObject* loading_panel(Engine& engine) {
    SlideshowLinks& links = SlideshowLinks::of(engine);
    return links.loading_panel ? links.loading_panel() : nullptr;
}

GameObject* replay_button(Engine& engine) {
    SlideshowLinks& links = SlideshowLinks::of(engine);
    return links.replay_button ? links.replay_button() : nullptr;
}

// "00" formatting: two digits at least, never cut.
std::string two_digits(int value) {
    // 7 gives "07" and 123 stays "123"; 16 characters hold any 32-bit number with its sign.
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Frees the photos of earlier batches that neither the template nor the slideshow shows.
void forget_unused_photos(Engine& engine) {
    // Whatever is missing from this list is dropped by keep_only, so a new place that holds user
    // photos has to be added here, or its pictures vanish while still on show.
    std::vector<const Object*> in_use;
    if (ExportController* state = ExportController::instance.get()) {
        in_use.push_back(state->_UserImage.get());
        for (const Ref<Object>& each : state->_UserImages) {
            in_use.push_back(each.get());
        }
        for (const Ref<Object>& each : state->_FastTransitionUserImages) {
            in_use.push_back(each.get());
        }
    }
    for (const Ref<Sprite>& each : VideoMakerData::Card_GetImages) {
        in_use.push_back(each.get());
    }
    UserPhotos::of(engine).keep_only(in_use);
}

// Null without a VideoMakerData object, so each caller has to check before using the list.
std::vector<std::string>* path_list() {
    VideoMakerData* data = VideoMakerData::instance.get();
    return data ? &data->MovieSplitPath : nullptr;
}

}  // namespace

std::string LoadSlideshow::loading_text(int loaded, int total) {
    // For 3 of 12 photos this gives "Image Loading : 03/12".
    return "Image Loading : " + two_digits(loaded) + "/" + two_digits(total);
}

// ---- the photo batch ---------------------------------------------------------------------

void LoadSlideshow::ChangeImages(const std::string& ImageData) {
    start_batch(ImageData, false);
}

void LoadSlideshow::reselectImage(const std::string& imgpath) {
    start_batch(imgpath, true);
}

// Common start of both batch kinds. A fresh batch leaves the theme to a later
// LoadThemeFromStorage, while a reselection marks isImageReselect so that the reading task
// rebuilds the present theme at its end.
void LoadSlideshow::start_batch(const std::string& payload, bool reselect) {
    if (reselect) {
        isImageReselect = true;
    } else {
        host_call("DisableFooter");
    }
    // A reselection stops the song, and ThemeLoad plays it again after the rebuild; a fresh batch
    // just mutes the player.
    if (AudioSource* music = MusicSelectFromSDCard::player()) {
        if (reselect) {
            music->Stop();
        } else {
            music->mute = true;
        }
    }
    if (reselect) {
        loaderEnable();
    }
    SlideshowLinks& links = SlideshowLinks::of(engine());
    if (links.stop_seek_bar) {
        links.stop_seek_bar();
    }
    if (ShowToast* toast = ShowToast::instance.get()) {
        toast->isPhotoSlideshow = true;
    }
    // The preview may have ended with the time scale at 0.
    engine().set_time_scale(1);
    if (TemplateLoader* loader = TemplateLoader::instance.get()) {
        show(loader->_VideoContainer, false);
        show(loader->_SingleImageContainer, false);
        show(loader->_MultipleImageContainer, false);
    }
    if (links.hide_mode_buttons) {
        links.hide_mode_buttons(!reselect);
    }
    show(loading_panel(engine()), true);

    // The running batch has to stop before the counter and the list are reset; otherwise it would
    // go on adding its old photos to the new list and advance the new count.
    stop_task("LoadMultiPhotoFromSdcard");
    ImageCounter = 0;
    ISLoadingTemplate = true;
    AllImageLoadingDone = false;
    // The list is emptied before the cleanup, because forget_unused_photos counts its sprites as
    // in use and would keep the whole previous batch.
    VideoMakerData::Card_GetImages.clear();
    forget_unused_photos(engine());
    std::vector<std::string> paths;
    if (payload.empty()) {
        log("Error Load Image === the photo list is empty");
    } else {
        paths = split_fields(payload);
    }
    if (std::vector<std::string>* kept = path_list()) {
        *kept = paths;
    }
    // The total comes from the payload, not from the photos that turn out to be readable; the
    // reading task compares its counter with it.
    TotalNoOfImagePath = static_cast<int>(paths.size());
    if (!reselect) {
        if (Text* label = _ImageLoadingText.get()) {
            label->text = loading_text(0, TotalNoOfImagePath);
        }
    }
    // With nothing to read no task runs, so the flag has to be raised here:
    // load_theme_when_photos_are_in waits on it and would never go on.
    if (paths.empty()) {
        AllImageLoadingDone = true;
        if (Text* label = _ImageLoadingText.get()) {
            label->text.clear();
        }
        return;
    }
    // Just the first path is handed over; the task takes the following ones from MovieSplitPath.
    // Without a VideoMakerData object there is no such list and the batch ends after one photo.
    start_task("LoadMultiPhotoFromSdcard", LoadMultiPhotoFromSdcard(paths.front()));
}

void LoadSlideshow::LoadImageBack(const std::string& path) {
    start_task("LoadMultiPhotoFromSdcard", LoadMultiPhotoFromSdcard(path));
}

// Reads the whole batch in one task. The path is taken by value because the coroutine outlives the
// call that started it and also reuses the variable for the next photo.
Task LoadSlideshow::LoadMultiPhotoFromSdcard(std::string imgPath) {
    // One photo after another: each is decoded only once the one before is in the list.
    for (;;) {
        if (!std::filesystem::exists(imgPath)) {
            // A missing file is logged but not skipped: the request below still runs, and its
            // result decides whether a photo is added.
            log("Slideshow photo not found === " + imgPath);
        }
        image::PhotoOptions options;
        options.max_width = largest_slot;
        options.max_height = largest_slot;
        LocalFileRequest request = request_picture(engine(), "file://" + imgPath, options);
        // The request is captured by value, so the condition holds its own handle while the task
        // sleeps.
        co_await wait_until([request] { return request.done(); });
        std::unique_ptr<Texture2D> texture = texture_from(request);
        if (texture) {
            int logical_width = request.picture() ? request.picture()->logical_width : 0;
            VideoMakerData::Card_GetImages.push_back(
                UserPhotos::of(engine()).add(std::move(texture), logical_width));
        } else {
            // The batch goes on without it, so that the theme still comes.
            log("Error Load Image === " + imgPath + ": " + request.error());
        }
        // Failed photos count as well, or the batch would never reach its total. If the second of
        // 3 files cannot be read, the counter ends at 3 while the list holds 2 sprites.
        ++ImageCounter;
        if (Text* label = _ImageLoadingText.get()) {
            label->text = loading_text(ImageCounter, TotalNoOfImagePath);
        }
        std::vector<std::string>* paths = path_list();
        // The counter doubles as the index of the next path: after the first of 3 photos it is 1
        // and picks the second path, and at 3 the batch is finished. The size check guards against
        // a path list that has become shorter than the total.
        if (ImageCounter < TotalNoOfImagePath && paths &&
            static_cast<std::size_t>(ImageCounter) < paths->size()) {
            imgPath = (*paths)[static_cast<std::size_t>(ImageCounter)];
            continue;
        }
        AllImageLoadingDone = true;
        if (Text* label = _ImageLoadingText.get()) {
            label->text.clear();
        }
        // The mark is cleared before the rebuild, so one reselection causes one rebuild. A fresh
        // batch does nothing more here, as its theme comes from the task that waits on the flag
        // above.
        if (isImageReselect) {
            isImageReselect = false;
            ThemeLoad();
        }
        co_return;
    }
}

// ---- the theme from storage ----------------------------------------------------------------

namespace {

// archive?template?music?orientation[?start?end]: exactly 4 fields, or 6 and more with times.
bool theme_payload_fits(const std::vector<std::string>& fields, std::string* error) {
    // Four fields mean a song without times. Five would be a start without an end and are refused;
    // from six on, the fields at index 4 and 5 have to be numbers, and further ones are ignored.
    if (fields.size() < 4 || fields.size() == 5) {
        *error = "expected archive?template?music?orientation[?start?end], got " +
                 std::to_string(fields.size()) + " fields";
        return false;
    }
    if (fields.size() >= 6 && (!parse_float(fields[4]) || !parse_float(fields[5]))) {
        *error =
            "the music times \"" + fields[4] + "\" and \"" + fields[5] + "\" are not both numbers";
        return false;
    }
    return true;
}

}  // namespace

void LoadSlideshow::LoadThemeFromStorage(const std::string& path) {
    std::string error;
    // The check comes before any task starts because loadThemeFromStorage later indexes the song
    // and time fields without testing the size. A refused payload also has to lower the panel that
    // the photo batch raised.
    if (!theme_payload_fits(split_fields(path), &error)) {
        log("Error Load Theme === " + error);
        ISLoadingTemplate = false;
        LoaderDisable();
        return;
    }
    start_task("LoadThemeFromStorage", load_theme_when_photos_are_in(path));
}

// Prepares the scene, waits for the photo batch, then hands over to loadThemeFromStorage. The
// payload is a copy, as the wait can last long after the caller's string is gone.
Task LoadSlideshow::load_theme_when_photos_are_in(std::string payload) {
    engine().set_time_scale(1);
    SetResolution* layout = SetResolution::instance.get();
    if (layout) {
        show(layout->_BackSupport, false);
        layout->show_side_controls(false);
        if (Button* layer = layout->LayerButton.get()) {
            layer->game_object().set_active(false);
        }
    }
    if (GameObject* panel = loading_panel(engine())) {
        panel->rect.size_delta.x = 720;
    }
    // The song objects of the other modes are silenced before the movie player is switched on, so
    // that two songs do not sound together.
    if (SelectMusic* music = SelectMusic::instance.get()) {
        if (AudioSource* song = music->_AudioSource.get()) {
            song->game_object().set_active(false);
        }
    }
    NamedPeer("TransitionLoader").call("StopSound");
    if (AudioSource* music = MusicSelectFromSDCard::player()) {
        music->set_enabled(true);
        music->game_object().set_active(true);
    }
    // Everything below depends on the finished batch: updateList trims the photos, and the theme
    // placed later takes its pictures from that list.
    co_await wait_until([this] { return AllImageLoadingDone; });
    size_projections();
    host_call("DisableFooter");
    loaderEnable();
    updateList();
    hide_reset_buttons();
    show(replay_button(engine()), false);
    if (VideoMakerData* data = VideoMakerData::instance.get()) {
        data->InitilizeMovieData();
    }
    // The fields are stored only after the wait, so until then themeVal still describes the
    // previous theme.
    themeVal = split_fields(payload);
    co_await wait_seconds(0.1);
    start_task("loadThemeFromStorage", loadThemeFromStorage());
}

// Hands its results back through the two pointers, which are reset first. They point at locals of
// the awaiting task, so the call has to be awaited before those go out of scope. A null template
// means that the archive or the template failed; opened tells which of the two.
Task LoadSlideshow::open_theme(Object** theme_template, bool* opened) {
    *theme_template = nullptr;
    *opened = false;
    ArchiveLibrary& library = ArchiveLibrary::of(engine());
    ArchiveRequest opening = library.open_async(themeVal.empty() ? "" : themeVal[0]);
    co_await wait_for(opening);
    AssetArchive* archive = opening.get();
    if (!archive) {
        log("Error Load Theme === " + opening.error());
        co_return;
    }
    *opened = true;
    TemplateRequest loading = archive->load_template_async(themeVal.size() > 1 ? themeVal[1] : "");
    co_await wait_for(loading);
    library.clear_download_cache();
    if (!loading.get()) {
        log("Error Load Theme === " + loading.error());
        // The archive is closed on this path as well, or a failed template would leave it open.
        archive->close(ArchiveClose::keep_objects);
        co_return;
    }
    *theme_template = loading.get();
    // The template and its pictures stay; the archive goes.
    archive->close(ArchiveClose::keep_objects);
}

// Takes the old theme away first, then records both the template, in SpamMovieTheme, and the
// placed object, in showPreview. The variant code finds the story loop through showPreview, so it
// has to run after this.
void LoadSlideshow::show_theme(Object* theme_template) {
    remove_shown_theme(engine(), "Error In Remove Theme === ");
    ShowToast* toast = ShowToast::instance.get();
    if (!toast) {
        return;
    }
    toast->SpamMovieTheme = theme_template;
    toast->showPreview = place_theme(engine(), theme_template, "Error In Theme Place === ");
}

// Places the theme, then its variant, then the music. A failure while opening skips these steps
// but still reaches the cleanup at the end.
Task LoadSlideshow::loadThemeFromStorage() {
    Object* theme_template = nullptr;
    bool opened = false;
    co_await open_theme(&theme_template, &opened);
    ShowToast* toast = ShowToast::instance.get();
    if (theme_template && toast) {
        show_theme(theme_template);
        // The variant has its own catch, so a theme whose variant cannot be set still gets its
        // song.
        try {
            select_variant_of_orientation();
        } catch (const std::exception& failure) {
            log(std::string("Error In Theme Variant === ") + failure.what());
        }
        toast->AudioPath = themeVal[2];
        // Any size other than 4 means at least 6 here, since theme_payload_fits refused 5; both
        // time fields therefore exist.
        if (themeVal.size() != 4) {
            toast->AudiostartTime = parse_float(themeVal[4]).value_or(0);
            toast->AudioendTime = parse_float(themeVal[5]).value_or(0);
        }
        if (MusicSelectFromSDCard* music = MusicSelectFromSDCard::instance.get()) {
            music->LoadMovieMusic();
        }
    }
    // Whatever failed, the panel and the footer do not stay up.
    LoaderDisable();
    ISLoadingTemplate = false;
    // Memory is cleaned a frame later, after the panel has been taken down.
    co_await next_frame();
    MemoryOptimize::CleanMomory();
}

// Turns the payload's orientation into a preview size and a variant. A theme without a story loop
// gets size "0" and leaves the variant number alone.
void LoadSlideshow::select_variant_of_orientation() {
    ShowToast* toast = ShowToast::instance.get();
    GameObject* shown = toast ? toast->showPreview.get() : nullptr;
    BWThemeImageLoop* story = BWThemeImageLoop::of(shown);
    if (!story) {
        set_preview_aspect("0");
        return;
    }
    if (story->isBlackTheme) {
        if (VideoMakerData* data = VideoMakerData::instance.get()) {
            if (Toggle* toggle = data->blackWhiteToggleButton.get()) {
                toggle->game_object().set_active(true);
            }
        }
    }
    // The orientation code and the size code differ: "0" sets size "2" with variant 0, "1" sets
    // size "0" with variant 1, and "2" sets size "3" with variant 2. These are the white variants;
    // the black ones come through the toggle. Any other code keeps the present number, which is
    // then shown.
    const std::string& code = themeVal.size() > 3 ? themeVal[3] : std::string();
    if (code == "0") {
        set_preview_aspect("2");
        toast->videoSizeNumber = 0;
    } else if (code == "1") {
        set_preview_aspect("0");
        toast->videoSizeNumber = 1;
    } else if (code == "2") {
        set_preview_aspect("3");
        toast->videoSizeNumber = 2;
    }
    story->show_variant(toast->videoSizeNumber);
}

void LoadSlideshow::size_projections() {
    SetResolution* layout = SetResolution::instance.get();
    if (!layout) {
        return;
    }
    // All heights follow from the canvas width: at 1080 the three pictures become 1350, 1080 and
    // 607.5 high.
    float width = layout->control_canvas_size().x;
    auto set_size = [](const Ref<RawImage>& picture, float w, float h) {
        if (RawImage* shown = picture.get()) {
            shown->game_object().rect.size_delta = {w, h};
        }
    };
    if (Projector* projector = Projector::instance.get()) {
        set_size(projector->PreviewProjector_720X900, width, width * 125 / 100);
        set_size(projector->PreviewProjector_720X720, width, width);
        set_size(projector->PreviewProjector_1280X720, width, width * 56.25f / 100);
    }
    if (GameObject* panel = loading_panel(engine())) {
        panel->rect.size_delta = {width, layout->PortraitViewY};
    }
}

void LoadSlideshow::set_preview_aspect(const char* size_code) {
    // The projector is the first choice; without one the code is written straight into the export
    // state, so the chosen size is not lost.
    if (Projector* projector = Projector::instance.get()) {
        projector->SelectSize(size_code);
    } else if (ExportController* state = ExportController::instance.get()) {
        state->CurrentSize = size_code;
    }
}

// ---- another theme, rebuilds, variants -----------------------------------------------------

void LoadSlideshow::ChangeTheme(const std::string& path) {
    std::vector<std::string> fields = split_fields(path);
    // open_theme reads the first two fields, so a shorter payload is refused here, before the song
    // stops or the panel goes up.
    if (fields.size() < 2) {
        log("Error Change Theme === expected archive?template, got \"" + path + "\"");
        return;
    }
    engine().set_time_scale(1);
    if (AudioSource* music = MusicSelectFromSDCard::player()) {
        music->Stop();
    }
    loaderEnable();
    show(replay_button(engine()), false);
    if (SetResolution* layout = SetResolution::instance.get()) {
        show(layout->_BackSupport, false);
    }
    if (VideoMakerData* data = VideoMakerData::instance.get()) {
        data->InitilizeMovieData();
    }
    // The fields replace themeVal before the task starts, because open_theme takes archive and
    // template name from there and not from a parameter.
    themeVal = fields;
    updateList();
    start_task("ChangeTheme", change_theme_after_a_moment());
}

// Swaps the theme while the photos, the song and the variant number stay. If the new theme cannot
// be opened, show_theme is not reached and the old one remains on show; the panel comes down
// either way.
Task LoadSlideshow::change_theme_after_a_moment() {
    co_await wait_seconds(0.1);
    Object* theme_template = nullptr;
    bool opened = false;
    co_await open_theme(&theme_template, &opened);
    if (theme_template) {
        show_theme(theme_template);
        // The variant stays; a story theme shows it rather than all six at once.
        if (ShowToast* toast = ShowToast::instance.get(); toast && toast->showPreview) {
            show_theme_variant(*toast->showPreview, toast->videoSizeNumber);
        }
        play_music();
    }
    LoaderDisable();
}

// Builds the theme again without opening an archive. A finished reselection, a variant change and
// the black/white toggle all end here, so they share the removal, the new placement, the restart
// of the song and the lowering of the panel.
void LoadSlideshow::ThemeLoad(const std::string&) {
    engine().set_time_scale(1);
    remove_shown_theme(engine(), "Error In Remove Theme === ");
    place_shown_theme(engine(), "Error In Theme Rebuild === ");
    if (VideoMakerData* data = VideoMakerData::instance.get()) {
        if (Toggle* toggle = data->blackWhiteToggleButton.get()) {
            // Counterpart of BlackToWhite, which locks the toggle until the rebuild has run.
            toggle->interactable = true;
        }
    }
    play_music();
    ISLoadingTemplate = false;
    LoaderDisable();
    MemoryOptimize::CleanMomory();
}

void LoadSlideshow::changeThemeOriantaionAndColor(const std::string& themeno) {
    std::optional<int> number = parse_int(themeno);
    if (!number) {
        log("Error In Theme Variant === not a number: \"" + themeno + "\"");
        return;
    }
    ShowToast* toast = ShowToast::instance.get();
    if (!toast) {
        return;
    }
    static constexpr const char* aspect_of_variant[] = {"2", "0", "3", "2", "0", "3"};
    // Numbers outside 1 to 5 fall back to variant 0, which keeps the table index in range: "4"
    // gives variant 4 with size "0", while "9" gives variant 0 with size "2". Text that is no
    // number was refused above.
    int variant = *number >= 1 && *number <= 5 ? *number : 0;
    toast->videoSizeNumber = variant;
    set_preview_aspect(aspect_of_variant[variant]);
    ThemeLoad();
}

void LoadSlideshow::BlackToWhite() {
    VideoMakerData* data = VideoMakerData::instance.get();
    Toggle* toggle = data ? data->blackWhiteToggleButton.get() : nullptr;
    ShowToast* toast = ShowToast::instance.get();
    if (!toggle || !toast) {
        return;
    }
    // A reference, so the changes below go straight into ShowToast, where the rebuilt theme looks
    // the number up.
    int& variant = toast->videoSizeNumber;
    // Black variants sit three places after their white ones: switching on turns 1 into 4,
    // switching off turns 4 back into 1. The range checks keep a number that already matches the
    // toggle from being shifted again.
    if (toggle->isOn && has_story_theme()) {
        if (variant >= 0 && variant <= 2) {
            variant += 3;
        }
    } else if (!toggle->isOn && variant >= 3 && variant <= 5) {
        variant -= 3;
    }
    // Locked before the rebuild, which unlocks it; the order matters, as locking afterwards would
    // leave the toggle dead.
    toggle->interactable = false;
    ThemeLoad();
}

bool LoadSlideshow::has_story_theme() const {
    ShowToast* toast = ShowToast::instance.get();
    return BWThemeImageLoop::of(toast ? toast->showPreview.get() : nullptr) != nullptr;
}

// ---- sound buttons, layout -----------------------------------------------------------------

void LoadSlideshow::soundButtonManage(const std::string& shown) {
    // The two reset buttons exclude each other, so showing one hides the other. Any text but
    // "true" hides both.
    if (VideoMakerData* data = VideoMakerData::instance.get()) {
        show(data->ResetSound, shown == "true");
        show(data->GridResetSoundBtn, false);
    }
}

void LoadSlideshow::GridsoundButtonManage(const std::string& shown) {
    if (VideoMakerData* data = VideoMakerData::instance.get()) {
        show(data->GridResetSoundBtn, shown == "true");
        show(data->ResetSound, false);
    }
}

void LoadSlideshow::GridOrSlideshow(const std::string& kind) {
    if (SetResolution* layout = SetResolution::instance.get()) {
        // Any text but "0" counts as a movie slideshow.
        layout->CalculatePreview(kind == "0" ? 65 : 60);
    }
}

void LoadSlideshow::ResetSoundClick() {
    // The buttons go first, so they are hidden even when the host call fails. The song is not
    // touched here; the host is just told of the press.
    hide_reset_buttons();
    try {
        AndroidHost::Call("ResetSlideshowSound");
    } catch (const std::exception& failure) {
        log(std::string("Error In ResetSlideshowSound === ") + failure.what());
    }
}

void LoadSlideshow::hide_reset_buttons() {
    if (VideoMakerData* data = VideoMakerData::instance.get()) {
        show(data->ResetSound, false);
        show(data->GridResetSoundBtn, false);
    }
}

// ---- loading panel, photo list ---------------------------------------------------------------

void LoadSlideshow::loaderEnable() {
    host_call("DisableFooter");
    // A preview that ran to its end has stopped time, so the scale goes back to 1 before the next
    // load.
    engine().set_time_scale(1);
    show(loading_panel(engine()), true);
    show(replay_button(engine()), false);
    if (AudioSource* music = MusicSelectFromSDCard::player()) {
        music->Pause();
    }
}

void LoadSlideshow::LoaderDisable() {
    // Undoes the footer and panel changes of loaderEnable. The replay button stays hidden, since
    // the theme has not yet come to its end, and the song is left to play_music or LoadMovieMusic.
    host_call("EnableFooter");
    show(replay_button(engine()), false);
    show(loading_panel(engine()), false);
}

void LoadSlideshow::updateList() {
    std::vector<std::string>* paths = path_list();
    std::vector<Ref<Sprite>>& photos = VideoMakerData::Card_GetImages;
    // Cuts surplus photos: with 5 photos and 3 paths the first 3 remain. With fewer photos than
    // paths nothing changes, as resize would otherwise add empty sprites, and an empty path list
    // does not wipe the photos.
    if (paths && !paths->empty() && photos.size() >= paths->size()) {
        photos.resize(paths->size());
    }
}

void LoadSlideshow::play_music() {
    // A song that cannot play is logged, so the callers still get to lower the loading panel after
    // this.
    try {
        if (AudioSource* music = MusicSelectFromSDCard::player()) {
            music->Play();
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Play Music === ") + failure.what());
    }
}

}  // namespace tavo
