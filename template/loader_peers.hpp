#pragma once
// What the template loader and the folders just above it reach of the song, the beat applier
// and the preview editor, which sit in higher folders: each interface is implemented by the
// component named beside it and found with `find_peer<Interface>()` (app/peer_finder.hpp).
#include <optional>
#include <string>
#include <vector>

#include "platform/core/object.hpp"

namespace tavo {

class AudioClip;
class AudioSource;
class GameObject;
class ObjectTemplate;
class ParticleData;
class Slider;
class Sprite;

// The preview's song: `SelectMusic`.
class LoaderSong {
  public:
    virtual ~LoaderSong() = default;
    virtual AudioSource* song_player() = 0;  // `_AudioSource`
    virtual AudioClip* default_song() = 0;   // `_myClipDefault`
    virtual AudioClip* chosen_song() = 0;    // `_myClip`
    virtual float song_length() const = 0;   // `_ClipLength`
    virtual bool song_loaded() const = 0;    // `isSoundLoaded`
    virtual void set_song_loaded(bool loaded) = 0;
    virtual bool uses_template_song() const = 0;
    virtual void use_template_song(AudioClip& clip, bool restart, std::optional<float> start = {},
                                   std::optional<float> end = {}) = 0;
    virtual void PlaySound() = 0;
    virtual bool LoadMySound(const std::string& _Path, bool isSoundPlayable) = 0;
    // Stops a song still being read.
    virtual void stop_loading() = 0;
};

// The beat settings of a template just placed: `BeatApplier`.
class TemplateBeats {
  public:
    virtual ~TemplateBeats() = default;
    virtual void ApplyBeatSettingForParticles(ParticleData& data) = 0;
    virtual void SimulationController(ParticleData& data) = 0;
};

// The scene objects of the preview controller that loaders switch and fill: `SettingController`.
enum class PreviewPart {
    loading_panel,           // `_MyLoadingPanel`
    shown_template,          // `_CurrentParticle`
    shown_filter,            // `_CurrentTheme`
    shown_transition,        // `_CurrentMultipleTransaction`
    water_mark_remover,      // `WaterMarkRemover`
    video_story,             // `VideoStory`
    video_position_buttons,  // `_VideoPositionBtnParent`
    setting_button,          // `_SettingButton`
    layer_button,            // `_LayerButton`
};

class PreviewEditor {
  public:
    virtual ~PreviewEditor() = default;
    virtual Ref<GameObject>& part(PreviewPart which) = 0;
    virtual Ref<Object>& shown_template_archive() = 0;  // `_CurrentLoadedAssetBundle`
    virtual Ref<Slider>& beat_slider() = 0;             // `Beats`
    virtual Ref<Slider>& simulation_slider() = 0;       // `Simmulation`
    // `_SelectedThemeBorder` or `_UnSelectedThemeBorder`.
    virtual Sprite* theme_border(bool selected) = 0;
    virtual void set_max_zoom(float zoom) = 0;  // `MaxZoom`
    virtual void OnReplayClick() = 0;
};

// The filter and transition catalogues with their live previews: `LivePreviewCreator`.
class PreviewCatalogue {
  public:
    virtual ~PreviewCatalogue() = default;
    // The object template of catalogue entry `index`, null when there is none.
    virtual ObjectTemplate* filter_template(int index) = 0;
    virtual ObjectTemplate* transition_template(int index) = 0;
    virtual void GenerateLivePreviewForFilter(const std::string& size) = 0;
    virtual void GenerateLivePreviewForTransition(const std::string& size) = 0;
    virtual void ApplyUserImageToLiveFilter() = 0;
    virtual void ApplyUserImageToLiveTransition(const std::vector<float>& DataList) = 0;
    virtual void FilterSelector(int filterIndexNo) = 0;
    virtual void TransitionSelector(int transitionIndexNo) = 0;
    virtual void ClearAll() = 0;
};

// The seek bar: `SeekbarManager`.
class PreviewSeekbar {
  public:
    virtual ~PreviewSeekbar() = default;
    virtual void StartSeekBaars(float seconds) = 0;
    virtual void set_counting(bool counting) = 0;  // `startTimeCalculation`
};

// The layer list (`LayerManagement`) and the projection switch (`PreviewManager`).
class PreviewLayers {
  public:
    virtual ~PreviewLayers() = default;
    virtual void EnableLayer() = 0;
};

class PreviewProjection {
  public:
    virtual ~PreviewProjection() = default;
    virtual void PreviewLoader(const std::string& Resolution) = 0;
};

}  // namespace tavo
