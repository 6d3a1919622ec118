#pragma once
// The template loader of the preview scene: what it holds and the operations other components
// already call. Its loads (whole loads, template switches, video effects) are built on these.
#include <array>
#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/payloads.hpp"

namespace tavo {

class AssetArchive;

class ObjectTemplate;

class TemplateLoader : public Behaviour<TemplateLoader> {
  public:
    static constexpr std::string_view type_name = "TemplateLoader";
    static inline Ref<TemplateLoader> instance;

    Ref<GameObject> ParticleParent;
    Ref<Text> Console;
    Ref<GameObject> _VideoContainer;
    Ref<GameObject> _SingleImageContainer;
    Ref<GameObject> _MultipleImageContainer;
    Ref<GameObject> VideoEffectParent;
    Ref<GameObject> VideoEffectDefault;
    Ref<GameObject> SingleImageTemplateParent;
    Ref<GameObject> MultipleImageTemplateParent;
    bool IsDataLoading = true;
    UserData _UserData;
    MultipleImagesData multipleImagesData;
    FastTransitionImagesData fastTransitionImagesData;
    bool isImagesOrVideoLoadedComplete = false;
    Ref<GameObject> CurrentVideoEffect;
    Ref<GameObject> CurrentSingleImageTemplate;
    Ref<GameObject> CurrentMultipleImageTemplate;
    bool ISLoadingTemplate = false;    // the photo template of the request is in place
    bool TransitionLoading = false;    // a filter change is under way
    int ImageCounter = 0;              // photos read so far
    int TotalNoOfImagePath = 0;        // photos to read
    bool AllImageLoadingDone = false;  // every photo of the request has been read

    static void describe(Describer<TemplateLoader>& d);
    void Awake() override;

    // Host messages: a whole load from user data (after a reset, or without one), and the same
    // load again from the user data kept.
    void LoadWholeData(const std::string& userData);
    void NowLoadWholeData(const std::string& userData);
    void StartData();
    // The song step's request: "song?start?end".
    void LoadSound(const std::string& path);

    // Photos: "photo?number" into a filter template, a MultipleImagesData JSON into a
    // multi-photo template, new photos for the template shown ("path?path..."), and the user's
    // choices from the catalogues.
    void LoadSinglePhotoWithBundle(const std::string& Data);
    void LoadMultiplePhotoWithBundle(const std::string& Data);
    void ChangeImages(const std::string& ImageData);
    void ChangeImageTemplate(int FilterId);
    void ChangeTemplate(int Data);
    // Reads one photo for a filter template, and the photos of a multi-photo template in turn.
    // The photo of request number `request` is dropped when a newer photo request came since.
    Task LoadSingleUserImage(std::string path, int request);
    Task LoadImageBack(std::string imgPath);
    // The photo template tasks and the steps that put the photos in.
    Task LoadSingleImageTemplate(int FilterId, bool isImageToSet);
    Task LoadMultipleImageTemplate(int TransitionId, bool IsTemplateRestartable);
    // Puts `photo` into the filter shown after a short wait; skipped when a newer photo
    // arrived or is still being read meanwhile (that one is placed by its own reader).
    Task ApplyPhoto(Ref<Object> photo);
    void LoadPhotosToTransactionPrefab(const std::array<float, 3>& DataList);

    // Restarts the photo sequence of the multi-photo template shown, in step with the song.
    void RestartTransactionInPrafab();

    // Host messages: switch the template alone ("archive?object[?song]") and remove it.
    // Host message: back to the start state (no template, no photos, the scene's own song).
    void BackToHome(const std::string& nullParams);
    void LoadParticle(const std::string& _ParticleData);
    void DestroyParticle(const std::string& nullParams);
    // Host messages: the loading panel (left alone during a photo slideshow), and the photo
    // list of a fast transition, which is only kept.
    void ActivateLoadingPanel(const std::string& nullParams);
    void DeactivateLoadingPanel(const std::string& nullParams);
    void LoadFasttransitionWithImage(const std::string& Json);
    // Host messages: a video effect over the user's video ("archive?object"), and back to none.
    void LoadVideoEffect(const std::string& videoEffectData);
    void RemoveVideoEffect(const std::string& _null);

    // Opens a template archive, places its object template under `parent` in the variant of
    // the current size, points its cameras at the preview's target and, for a template switch,
    // restarts the song.
    Task LoadAssetBundle(std::string BundlePath, std::string PrefabName, Ref<GameObject> parent,
                         bool IsOnlyParticle, std::string SongPath);

    Ref<Object> video_effect_archive;

    // The effect's camera renders the video target of the size; its picture shows it.
    void point_at_video_target(GameObject& effect);

  private:
    // The three steps of a whole load, and the photo tasks they start.
    Task load_song_step();
    Task picture_step();
    Task template_step();
    // While no song from the device is chosen, the song becomes the template's own: the
    // archive's audio clip of the template's name, else the scene's default song.
    void take_template_song(AssetArchive& archive, const std::string& name, bool restart);
    Task photo_task(std::string path);
    Task photo_reader();
    Task photo_setter();
    // Stops the frame tasks of an earlier whole load, so that it cannot place its template
    // over a later one; its archive task notices by the load number and closes what it opened.
    void cancel_running_load();
    int load_number_ = 0;
    // Reads a photo through the local-file loader; null (and one log line) when it cannot.
    Task read_photo(std::string path, Ref<Object>* photo);
    // The newest photo request (one photo or several), and whether its one photo is still
    // being read: the newest photo wins over a filter change or an older read.
    int photo_request_ = 0;
    bool photo_reading_ = false;
    void fill_filter_slots(const Ref<Object>& photo);
    // Frees photos no longer in the state record.
    void forget_old_photos();
    void close_fast_transition_archive();
    // A copy of catalogue entry `index` at the origin, in place of `current` under `parent`;
    // null (logged as "Error Load <kind>") when the entry is missing or cannot be copied.
    GameObject* place_copy(ObjectTemplate* source, const std::string& kind, int index,
                           Ref<GameObject>& current, GameObject* parent);

    void close_template_archive(bool with_objects);
    Task apply_beat_settings(Ref<GameObject> shown);
    // The template shown and its archive are the preview controller's; without one they are
    // kept here.
    Ref<GameObject>& shown_particle();
    Ref<Object>& shown_archive();
    Ref<GameObject> spare_particle_;
    Ref<Object> spare_archive_;
    Task load_video_effect(std::string archive_path, std::string object_name);
};

}  // namespace tavo
