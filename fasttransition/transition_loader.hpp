#pragma once
// The fast-transition loader of the preview: clears the template shown, loads the song, then
// the photos one after another, then the transition scene, puts the photos into its picture
// groups and loops the song over its span while the transition animates. Later messages change
// the song, the photos or the transition without starting over; the state record keeps what
// the export needs to rebuild it.
#include <memory>
#include <string>
#include <string_view>

#include "fasttransition/transition_records.hpp"
#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/task.hpp"
#include "platform/image/local_file_loader.hpp"
#include "platform/sound/sound.hpp"
#include "template/template_records.hpp"

namespace tavo {

class TransitionLoader : public Behaviour<TransitionLoader> {
  public:
    static constexpr std::string_view type_name = "Tavo.FastTransition.TransitionLoader";
    static inline Ref<TransitionLoader> instance;
    // The engine runs as on the phone, where the development start-up of `Starts` is off.
    static constexpr bool runs_on_android = true;

    Ref<GameObject> TransitionParent;
    Ref<Object> CurrentFastTransition;
    transitionData FastTransitionData;
    Ref<TemplateData> _CurrentTemplateData;
    Ref<AudioSource> _FastTransitionAudio;
    bool isFastTransitionLoading = false;
    bool isSoundLoaded = false;
    Ref<AudioClip> _myClip;
    bool isSoundPlaying = false;
    float CurrentSoundTime = 0;
    bool isFoundTiming = false;
    float StartAudioTime = 0;
    float EndAudioTime = 0;
    int ImageCounter = 0;
    int TotalNoOfImagePath = 0;
    bool AllImageLoadingDone = false;

    static void describe(Describer<TransitionLoader>& d);
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // Host messages.
    void TransitionData(const std::string& LoadTransitionData);
    void ChangeSound(const std::string& SoundData);
    void ChangeImages(const std::string& ImagesData);
    void ChangeTransition(const std::string& TransitionData);
    void LoadImageBack(const std::string& imgPath);

    // The replay, the seek bar's end and the template loader's reset.
    void PlaySound();
    void StopSound();
    void DestroyFastTransition();
    void Starts();

    // Loads the song of `FastTransitionData`; with `isPlayable` the preview replays after it.
    void LoadSound(bool isPlayable);

  private:
    Task song_task(std::string path, bool playable);
    // Reads every photo from `ImageCounter` on, then loads the transition; `first` (when not
    // empty) is read before them.
    Task photo_sequence(bool after_song, std::string first);
    LocalFileRequest request_photo(const std::string& path);
    Task read_photo(std::string path);
    // Takes a photo asked for before as read_photo does, once decoded; with at_once in this
    // frame if it is decoded already.
    Task take_photo(std::string path, LocalFileRequest request, bool at_once);
    Task load_transition();
    void start_photo_sequence(bool after_song, std::string first = {});
    // Ends a step that cannot go on: logged, the panel hidden, the host's footer back.
    void give_up(const std::string& reason);
    void forget_photos();
    void destroy_shown();
    void unload_archive(bool with_objects);

    Ref<GameObject> shown_;  // the transition scene object
};

// Holds the fast transition's song clip across scene loads (an engine service).
class FastTransitionSong {
  public:
    static FastTransitionSong& of(Engine& engine);
    AudioClip* replace(std::unique_ptr<AudioClip> clip) {
        clip_ = std::move(clip);
        return clip_.get();
    }
    void release() { clip_.reset(); }

  private:
    std::unique_ptr<AudioClip> clip_;
};

}  // namespace tavo
