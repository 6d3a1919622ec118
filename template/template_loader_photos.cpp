// The template loader's photo placement: filter templates for one photo, multi-photo
// templates for several, the photos read through the local-file loader, and the user's
// changes of photos, filter and transition.
#include "app/export_controller.hpp"
#include "app/memory_optimize.hpp"
#include "app/peer_finder.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"
#include "platform/loading/file_requests.hpp"
#include "platform/sound/sound.hpp"
#include "template/filter_data.hpp"
#include "template/loader_calls.hpp"
#include "template/loader_peers.hpp"
#include "template/multiple_image_manager.hpp"
#include "template/output_sizes.hpp"
#include "template/payload_forms.hpp"
#include "template/projector.hpp"
#include "template/template_loader.hpp"
#include "template/template_records.hpp"
#include "template/user_photos.hpp"
#include "template/video_background.hpp"

namespace tavo {

using loader::host_call;
using loader::place_under;
using loader::set_active;
using loader::show_loading_panel;

namespace {

// Photos are decoded no larger than the largest output needs.
constexpr int largest_photo_width = 1080;
constexpr int largest_photo_height = 1920;

// Without a state record the code is an empty string.
std::string size_code() {
    ExportController* state = ExportController::instance.get();
    return state ? state->CurrentSize : std::string();
}

// The length comes from the song peer. With no such peer it is 0, and ManageTransaction is then
// given 0 as the clip length.
float clip_length() {
    LoaderSong* music = find_peer<LoaderSong>();
    return music ? music->song_length() : 0;
}

// Counts the list as it stands, so once LoadImageBack has finished, whatever pad_to_six left in it
// is what gets counted.
int photo_count() {
    ExportController* state = ExportController::instance.get();
    return state ? static_cast<int>(state->_UserImages.size()) : 0;
}

// Undoes the mute that ChangeImageTemplate and ChangeTemplate put on the player. PlaySound is
// called even when the song has no player yet, since the null check covers the mute flag alone.
void play_song_unmuted() {
    if (LoaderSong* music = find_peer<LoaderSong>()) {
        if (AudioSource* player = music->song_player()) {
            player->mute = false;
        }
        music->PlaySound();
    }
}

// The bar runs over the length of the chosen part: a startTime of 5 and an endTime of 20 give 15.
// Without a bar or a state record nothing is started.
void start_seek_bar() {
    ExportController* state = ExportController::instance.get();
    if (PreviewSeekbar* bar = find_peer<PreviewSeekbar>(); bar && state) {
        bar->StartSeekBaars(state->endTime - state->startTime);
    }
}

void stop_seek_bar_counting() {
    if (PreviewSeekbar* bar = find_peer<PreviewSeekbar>()) {
        bar->set_counting(false);
    }
}

// Puts a photo into every image (as its sprite) and raw image (as its texture) of the slots.
void show_photo(const ComponentList& slots, const Ref<Object>& photo, Engine& engine) {
    // A dynamic_cast of a null pointer gives null, so an empty reference and an object that is not
    // a Sprite both end in the exception below.
    auto* sprite = dynamic_cast<Sprite*>(photo.get());
    if (!sprite) {
        throw MissingReference("the photo is absent");
    }
    put_picture(slots, UserPhotos::of(engine).texture_of(sprite), sprite);
}

}  // namespace

// Closes the archive with keep_objects, so what was loaded from it is not dropped along with it.
// An object of another type, or none at all, makes the cast null and skips the close.
void TemplateLoader::close_fast_transition_archive() {
    ExportController* state = ExportController::instance.get();
    if (!state) {
        return;
    }
    try {
        if (auto* archive =
                dynamic_cast<AssetArchive*>(state->_CurrentFastTransitionBundle.get())) {
            archive->close(ArchiveClose::keep_objects);
        }
    } catch (const std::exception&) {
    }
    // Stands outside the try block, so the reference is dropped even when closing the archive
    // throws.
    state->_CurrentFastTransitionBundle.reset();
}

// Gathers the photos that the state record still refers to and hands them to the photo store as
// the ones to keep. A new place in the state record that holds user photos must be added to this
// list as well. ApplyPhoto and LoadPhotosToTransactionPrefab call it near their end, after the
// slots have been given their new photos.
void TemplateLoader::forget_old_photos() {
    ExportController* state = ExportController::instance.get();
    std::vector<const Object*> in_use;
    if (state) {
        in_use.push_back(state->_UserImage.get());
        for (const Ref<Object>& each : state->_UserImages) {
            in_use.push_back(each.get());
        }
        // A fast transition's photos belong to its own loader.
        for (const Ref<Object>& each : state->_FastTransitionUserImages) {
            in_use.push_back(each.get());
        }
    }
    UserPhotos::of(engine()).keep_only(in_use);
}

// Writes to photo on success alone, so a caller tells failure by its reference still being empty.
// The target must outlive the wait; both callers await this task and pass a local of their own
// coroutine. The path is taken by value because the coroutine goes on after the caller's
// expression has ended.
Task TemplateLoader::read_photo(std::string path, Ref<Object>* photo) {
    image::PhotoOptions options;
    options.max_width = largest_photo_width;
    options.max_height = largest_photo_height;
    LocalFileRequest request = request_picture(engine(), "file://" + path, options);
    auto done = [request] { return request.done(); };
    co_await wait_until(done);
    std::unique_ptr<Texture2D> texture = texture_from(request);
    if (!texture) {
        // The slots keep the pictures the template was made with.
        log("Error Load Image === " + path + ": " + request.error());
        co_return;
    }
    // The texture has been taken out of the request by now, and the picture's record is asked
    // separately; without one the width is passed on as 0. Ownership of the texture moves into
    // UserPhotos.
    int logical_width = request.picture() ? request.picture()->logical_width : 0;
    *photo = Ref<Object>(UserPhotos::of(engine()).add(std::move(texture), logical_width).get());
}

// Shared by filters and transitions: copies the source, swaps the copy in for the object in
// current and hangs it under parent. It returns null when there is no source or the copy fails,
// and in both cases current is left as it was.
GameObject* TemplateLoader::place_copy(ObjectTemplate* source, const std::string& kind, int index,
                                       Ref<GameObject>& current, GameObject* parent) {
    if (!source) {
        log("Error Load " + kind + " === no " + kind + " " + std::to_string(index));
        return nullptr;
    }
    GameObject* made = copy_at_origin(engine(), source, "Error Load " + kind + " === ");
    if (!made) {
        return nullptr;
    }
    // The old object goes once its replacement exists. Destroying it earlier would leave the
    // preview empty whenever the copy fails.
    if (GameObject* previous = current.get()) {
        engine().destroy(*previous);
    }
    place_under(*made, parent);
    current = made;
    return made;
}

// ---- one photo --------------------------------------------------------------------------

void TemplateLoader::LoadSinglePhotoWithBundle(const std::string& Data) {
    // Starts two tasks that meet at ISLoadingTemplate: one places the filter and raises the flag,
    // the other waits for it and then reads the photo. Data that cannot be parsed throws before
    // either of them starts.
    ExportController* state = ExportController::instance.get();
    if (state) {
        state->_IsMultiTransaction = false;
    }
    std::string error;
    std::optional<SinglePhotoRequest> request = parse_single_photo_request(Data, &error);
    if (!request) {
        throw std::invalid_argument(error);
    }
    // Must be lowered before the tasks start. If it were still true from an earlier load,
    // LoadSingleUserImage would not wait for the new filter.
    ISLoadingTemplate = false;
    set_active(MultipleImageTemplateParent, false);
    set_active(SingleImageTemplateParent, true);
    close_fast_transition_archive();
    loader::destroy_shown(engine(), CurrentMultipleImageTemplate);
    // The second argument is false because the photo is brought by LoadSingleUserImage; with true,
    // the photo from before would be applied as well.
    start_task("LoadSingleImageTemplate",
               LoadSingleImageTemplate(state ? state->_CurrnetFilterSelctedIndex : 0, false));
    // While this is true, ApplyPhoto gives way to the reader. The raised request number lets
    // LoadSingleUserImage see that it has been overtaken.
    photo_reading_ = true;
    start_task("LoadSingleUserImage", LoadSingleUserImage(request->path, ++photo_request_));
}

// Places the filter one frame later and then raises ISLoadingTemplate. With isImageToSet it also
// puts the current photo into the new filter, which is how ChangeImageTemplate keeps the user's
// photo.
Task TemplateLoader::LoadSingleImageTemplate(int FilterId, bool isImageToSet) {
    co_await next_frame();
    ExportController* state = ExportController::instance.get();
    PreviewCatalogue* catalogue = find_peer<PreviewCatalogue>();
    ObjectTemplate* filter = catalogue ? catalogue->filter_template(FilterId) : nullptr;
    GameObject* made = place_copy(filter, "Filter", FilterId, CurrentSingleImageTemplate,
                                  SingleImageTemplateParent.get());
    if (made) {
        if (PreviewEditor* controller = find_peer<PreviewEditor>()) {
            controller->part(PreviewPart::shown_filter) = made;
        }
        if (state) {
            state->_CurrentThemePrefab = Ref<Object>(filter);
        }
        if (FilterData* data = made->get_component<FilterData>()) {
            data->show_variant(size_code());
        }
    }
    // Raised even when no filter could be placed, since LoadSingleUserImage would otherwise wait
    // without end and the loading panel would stay.
    ISLoadingTemplate = true;
    if (isImageToSet && state) {
        start_task("ApplyPhoto", ApplyPhoto(state->_UserImage));
        host_call("EnableFooter");
    }
    TransitionLoading = false;
    if (catalogue) {
        catalogue->FilterSelector(FilterId);
    }
    MemoryOptimize::CleanMomory();
}

// Reads the photo after the filter is in place, records it in the state record and leaves the
// placing to ApplyPhoto. The footer is disabled here and enabled again at the end of ApplyPhoto.
Task TemplateLoader::LoadSingleUserImage(std::string path, int request) {
    auto template_ready = [this] { return ISLoadingTemplate; };
    co_await wait_until(template_ready);
    host_call("DisableFooter");
    Ref<Object> photo;
    co_await read_photo(path, &photo);
    // If request 4 is still reading when request 5 starts, photo_request_ is 5 and the fourth
    // reader stops here. It leaves photo_reading_ true, because the fifth reader has yet to
    // finish.
    if (request != photo_request_) {
        co_return;  // a newer request came while this photo was read; it is freed later
    }
    photo_reading_ = false;
    // The state record holds the newest photo at once, so that a filter picked before it is
    // placed takes this one and not the one before.
    if (ExportController* state = ExportController::instance.get()) {
        // After a failed read this stores an empty reference. ApplyPhoto then finds its own empty
        // photo equal to it and still runs through to close the loading panel.
        state->_UserImage = photo;
    }
    start_task("ApplyPhoto", ApplyPhoto(photo));
}

// Every image group of the current size gets the same photo. The exceptions thrown here are caught
// in ApplyPhoto.
void TemplateLoader::fill_filter_slots(const Ref<Object>& photo) {
    GameObject& shown = *CurrentSingleImageTemplate;  // throws when there is none
    FilterData* data = shown.get_component<FilterData>();
    if (!data) {
        throw std::runtime_error("the filter template has no FilterData");
    }
    // A null result means that there are no groups for this size; nothing is placed then, and it
    // is not treated as an error.
    if (std::vector<UserImageList>* groups = data->groups_for(size_code())) {
        for (const UserImageList& group : *groups) {
            show_photo(group._Images, photo, engine());
        }
    }
}

// Places the photo after half a second, provided it is still the current one, and then ends the
// loading. Suppose a filter change starts this with photo A and a reader stores photo B during the
// wait: the run for A finds B in _UserImage and returns, and the run started for B does the work.
Task TemplateLoader::ApplyPhoto(Ref<Object> photo) {
    co_await wait_seconds(0.5);
    ExportController* state = ExportController::instance.get();
    if (photo_reading_ || (state && !(state->_UserImage == photo))) {
        co_return;  // a newer photo is placed by its own reader
    }
    // An empty photo skips the slots, and a failure inside is logged. Either way the steps below
    // run, so the panel closes and the footer comes back.
    if (photo) {
        try {
            fill_filter_slots(photo);
        } catch (const std::exception& failure) {
            log(std::string("Error In Filter Slots === ") + failure.what());
            if (Text* console = Console.get()) {
                console->text = "==============" + console->text + failure.what();
            }
            log(std::string("Err 3 : ") + failure.what());
        }
    }
    show_loading_panel(false);
    play_song_unmuted();
    IsDataLoading = false;
    start_seek_bar();
    host_call("EnableFooter");
    isImagesOrVideoLoadedComplete = true;
    if (PreviewCatalogue* catalogue = find_peer<PreviewCatalogue>()) {
        catalogue->ApplyUserImageToLiveFilter();
    }
    forget_old_photos();
    MemoryOptimize::CleanMomory();
}

// ---- several photos ---------------------------------------------------------------------

void TemplateLoader::LoadMultiplePhotoWithBundle(const std::string& Data) {
    // Sets up a chain of three tasks: the template is placed, photo_reader reads the files, and
    // photo_setter fills the slots. ISLoadingTemplate links the first two, and AllImageLoadingDone
    // the last two.
    ExportController* state = ExportController::instance.get();
    if (state) {
        state->_UserImages.clear();
    }
    // Overtakes a single photo that is still being read: its reader finds another number and
    // returns. That reader then no longer clears photo_reading_, so it is cleared here; left true,
    // it would make later ApplyPhoto runs give up.
    ++photo_request_;
    photo_reading_ = false;
    set_active(MultipleImageTemplateParent, true);
    set_active(SingleImageTemplateParent, false);
    if (state) {
        state->_IsMultiTransaction = true;
    }
    std::string error;
    std::optional<MultipleImagesData> record = parse_record<MultipleImagesData>(Data, &error);
    if (!record) {
        throw std::invalid_argument("photo list: " + error);
    }
    // The ID arrives as text and must be a whole number, so "12" passes as 12 and "x" throws. Both
    // checks come before multipleImagesData is replaced.
    std::optional<int> transition = parse_whole_number(record->TransitionID);
    if (!transition) {
        throw std::invalid_argument("photo list: TransitionID \"" + record->TransitionID +
                                    "\" is not a whole number");
    }
    multipleImagesData = std::move(*record);
    // These are reset before the tasks start. An AllImageLoadingDone left true by the previous
    // list would let photo_setter fill the slots before the new photos are read.
    ISLoadingTemplate = false;
    AllImageLoadingDone = false;
    ImageCounter = 0;
    TotalNoOfImagePath = static_cast<int>(multipleImagesData.ImagesPath.size());
    close_fast_transition_archive();
    loader::destroy_shown(engine(), CurrentMultipleImageTemplate);
    start_task("LoadMultipleImageTemplate", LoadMultipleImageTemplate(*transition, false));
    start_task("LoadImageBack", photo_reader());
    start_task("LoadPhotosToTransactionPrefab", photo_setter());
}

// Serves two cases. For a new photo list the flag is false and the photos follow from
// photo_reader; for ChangeTemplate it is true and the photos already in the state record are
// placed at once.
Task TemplateLoader::LoadMultipleImageTemplate(int TransitionId, bool IsTemplateRestartable) {
    ExportController* state = ExportController::instance.get();
    if (state) {
        state->TransitionID = TransitionId;
    }
    set_active(SingleImageTemplateParent, false);
    set_active(MultipleImageTemplateParent, true);
    co_await next_frame();
    PreviewCatalogue* catalogue = find_peer<PreviewCatalogue>();
    ObjectTemplate* transition = catalogue ? catalogue->transition_template(TransitionId) : nullptr;
    GameObject* made = place_copy(transition, "Transition", TransitionId,
                                  CurrentMultipleImageTemplate, MultipleImageTemplateParent.get());
    if (made) {
        if (PreviewEditor* controller = find_peer<PreviewEditor>()) {
            controller->part(PreviewPart::shown_transition) = made;
        }
        if (state) {
            state->_CurrentMultipleTransaction = Ref<Object>(transition);
        }
        made->set_active(true);
        if (auto* manager = made->get_component<MultipleImageManager>()) {
            std::optional<SizeCode> size = parse_size_code(size_code());
            // Landscape has no entry in the array below, so for it the template's objects stay as
            // they were made.
            if (size && *size != SizeCode::landscape) {
                const Ref<GameObject>* variants[] = {&manager->PortraitObject,
                                                     &manager->InstaPortraitObject,
                                                     &manager->SquareObject};
                // The number of the size code is the index, so the array must keep the order of
                // SizeCode. Value 1, for instance, turns InstaPortraitObject on and the other two
                // off.
                for (int i = 0; i < 3; ++i) {
                    set_active(*variants[i], i == static_cast<int>(*size));
                }
            }
        }
    }
    // On a restart no reader is waiting, so the slots are filled from here. Otherwise the flag
    // releases photo_reader, even when no transition could be placed.
    if (IsTemplateRestartable) {
        LoadPhotosToTransactionPrefab(ManageTransaction(photo_count(), clip_length()));
    } else {
        ISLoadingTemplate = true;
    }
    if (catalogue) {
        catalogue->TransitionSelector(TransitionId);
    }
    MemoryOptimize::CleanMomory();
}

// Waits for the template and lowers the flag again, so that a later wait needs a fresh template
// load to pass.
Task TemplateLoader::photo_reader() {
    auto template_ready = [this] { return ISLoadingTemplate; };
    co_await wait_until(template_ready);
    ISLoadingTemplate = false;
    AllImageLoadingDone = false;
    ImageCounter = 0;
    // A named path: GCC destroys a temporary inside a co_await expression twice.
    std::string first = ImageCounter < TotalNoOfImagePath
                            ? multipleImagesData.ImagesPath[static_cast<std::size_t>(ImageCounter)]
                            : std::string();
    // With an empty list the path is an empty string, but it is not read: the loop in
    // LoadImageBack ends before its first pass and the flag for photo_setter is still raised.
    co_await LoadImageBack(first);
}

// On entry imgPath must be the path at ImageCounter; the loop then takes each next path from
// multipleImagesData itself.
Task TemplateLoader::LoadImageBack(std::string imgPath) {
    ExportController* state = ExportController::instance.get();
    // One photo after another, in order.
    while (ImageCounter < TotalNoOfImagePath) {
        Ref<Object> photo;
        co_await read_photo(imgPath, &photo);
        // A photo that fails is left out and the later ones move up. If the second of three fails,
        // the list holds the first and the third.
        if (photo && state) {
            state->_UserImages.push_back(photo);
        }
        ++ImageCounter;
        // The test keeps the index inside the list. With three paths, indices 1 and 2 are fetched
        // here, and at 3 the loop ends.
        if (ImageCounter < TotalNoOfImagePath) {
            imgPath = multipleImagesData.ImagesPath[static_cast<std::size_t>(ImageCounter)];
        }
    }
    // No co_await stands between this flag and the padding, and photo_setter waits another frame
    // after seeing it, so the padded list is what it counts.
    AllImageLoadingDone = true;
    if (state) {
        pad_to_six(state->_UserImages);
    }
}

Task TemplateLoader::photo_setter() {
    auto all_read = [this] { return AllImageLoadingDone; };
    co_await wait_until(all_read);
    co_await next_frame();
    LoadPhotosToTransactionPrefab(ManageTransaction(photo_count(), clip_length()));
}

// Common end of a new photo list and of a transition change: photo i goes into every picture slot
// of group i, the manager is set up with the three timing values from ManageTransaction, and the
// preview starts again.
void TemplateLoader::LoadPhotosToTransactionPrefab(const std::array<float, 3>& DataList) {
    ExportController* state = ExportController::instance.get();
    try {
        GameObject* shown = CurrentMultipleImageTemplate.get();
        auto* manager = shown ? shown->get_component<MultipleImageManager>() : nullptr;
        std::optional<SizeCode> size = parse_size_code(size_code());
        if (manager && state && size && *size != SizeCode::landscape) {
            // Indexed by the number of the size code, like the variants in
            // LoadMultipleImageTemplate, so both arrays must follow the same order. Landscape is
            // excluded above because it has no list here.
            std::vector<ImageData>* lists[] = {&manager->_ImageDataPortrait,
                                               &manager->_ImageDataInstaPortrait,
                                               &manager->_ImageDataSquare};
            std::vector<ImageData>& groups = *lists[static_cast<int>(*size)];
            for (std::size_t i = 0; i < groups.size(); ++i) {
                // Groups beyond the last photo keep their own pictures, and surplus photos are not
                // shown: six photos in a template of four groups use the first four.
                if (i < state->_UserImages.size()) {
                    show_photo(groups[i]._Image, state->_UserImages[i], engine());
                }
            }
            if (!groups.empty()) {
                manager->setup(DataList);
            }
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Transition Slots === ") + failure.what());
    }
    // From here on everything runs even when the slots could not be filled, so that the user is
    // not left behind the loading panel.
    show_loading_panel(false);
    play_song_unmuted();
    // LoadSinglePhotoWithBundle clears this flag, so the restart is skipped if a single photo was
    // chosen while the list was still being read.
    if (state && state->_IsMultiTransaction) {
        RestartTransactionInPrafab();
    }
    start_seek_bar();
    IsDataLoading = false;
    host_call("EnableFooter");
    isImagesOrVideoLoadedComplete = true;
    if (PreviewCatalogue* catalogue = find_peer<PreviewCatalogue>()) {
        catalogue->ApplyUserImageToLiveTransition({DataList.begin(), DataList.end()});
    }
    forget_old_photos();
    MemoryOptimize::CleanMomory();
}

// ---- changes by the user ----------------------------------------------------------------

void TemplateLoader::ChangeImages(const std::string& ImageData) {
    // Takes the preview from whatever is shown to the user's new photos: resets the projection,
    // removes the video, switches the containers and hands over to one of the two loading methods.
    // The two try blocks are separate, so a failure in the first does not stop the video from
    // being cleared.
    ExportController* state = ExportController::instance.get();
    try {
        loader::switch_projection("0");
        PreviewEditor* controller = find_peer<PreviewEditor>();
        if (!controller) {
            throw MissingReference("no preview controller");
        }
        GameObject& shown = *controller->part(PreviewPart::shown_template);
        ParticleData* data = shown.get_component<ParticleData>();
        if (!data) {
            throw MissingReference("the template shown has no ParticleData");
        }
        set_active(data->_720X1280, true);
        set_active(data->_720X900, false);
        set_active(data->_720X720, false);
    } catch (const std::exception& failure) {
        log(std::string("Error Change Images === ") + failure.what());
    }
    host_call("DisableFooter");
    try {
        if (VideoBackground* background = VideoBackground::find()) {
            background->ClearVideo("");
        } else if (state) {
            state->IsSelectedVideo = false;
        }
        if (GameObject* effect = CurrentVideoEffect.get()) {
            engine().destroy(*effect);
        }
        // Also reached when there was no effect to destroy, so the reference is empty afterwards
        // in both cases.
        CurrentVideoEffect.reset();
    } catch (const std::exception& failure) {
        log(std::string("Error Clear Video === ") + failure.what());
    }
    set_active(_VideoContainer, false);
    set_active(VideoEffectParent, false);
    set_active(_SingleImageContainer, true);
    set_active(_MultipleImageContainer, true);
    show_loading_panel(true);
    PhotoList photos = parse_photo_list(ImageData);
    engine().set_time_scale(1);
    IsDataLoading = true;
    PreviewCatalogue* catalogue = find_peer<PreviewCatalogue>();
    if (photos.several()) {
        if (catalogue) {
            catalogue->GenerateLivePreviewForTransition(size_code());
        }
        stop_seek_bar_counting();
        loader::destroy_shown(engine(), CurrentSingleImageTemplate);
        multipleImagesData.ImagesPath.clear();
        if (state) {
            state->_UserImages.clear();
        }
        multipleImagesData.ImagesPath = photos.paths;
        // The transition last recorded by LoadMultipleImageTemplate is used again, so new photos
        // keep the user's choice; without a state record it is 0.
        multipleImagesData.TransitionID = std::to_string(state ? state->TransitionID : 0);
        // The record is written out as text and parsed again, so this path goes through the same
        // checks as any other caller. The text is complete before the called method replaces
        // multipleImagesData.
        LoadMultiplePhotoWithBundle(write_record(multipleImagesData));
    } else {
        if (catalogue) {
            catalogue->GenerateLivePreviewForFilter(size_code());
        }
        // Taking the front needs at least one path in the list, which parse_photo_list has to
        // supply.
        LoadSinglePhotoWithBundle(photos.paths.front() + "?0");
    }
}

// Swaps the filter and keeps the photo. The song stays muted until ApplyPhoto unmutes it, and
// TransitionLoading is lowered by LoadSingleImageTemplate.
void TemplateLoader::ChangeImageTemplate(int FilterId) {
    TransitionLoading = true;
    host_call("DisableFooter");
    if (LoaderSong* music = find_peer<LoaderSong>()) {
        if (AudioSource* player = music->song_player()) {
            player->mute = true;
        }
    }
    engine().set_time_scale(1);
    start_task("LoadSingleImageTemplate", LoadSingleImageTemplate(FilterId, true));
}

// Swaps the transition and keeps the photos already read; no file is read again. The song plays
// muted until LoadPhotosToTransactionPrefab unmutes it.
void TemplateLoader::ChangeTemplate(int Data) {
    host_call("DisableFooter");
    if (LoaderSong* music = find_peer<LoaderSong>()) {
        music->PlaySound();
        if (AudioSource* player = music->song_player()) {
            player->mute = true;
        }
    }
    stop_seek_bar_counting();
    engine().set_time_scale(1);
    // Starting from a fresh record keeps the paths alone; any further field of MultipleImagesData
    // returns to its default.
    MultipleImagesData record;
    record.ImagesPath = multipleImagesData.ImagesPath;
    record.TransitionID = std::to_string(Data);
    multipleImagesData = std::move(record);
    start_task("LoadMultipleImageTemplate", LoadMultipleImageTemplate(Data, true));
}

}  // namespace tavo
