#pragma once
// The export scene's controller: rebuilds from the state record the composition the user saw in
// the preview, routes its cameras into the render targets of the chosen size, waits until every
// piece is in place, then starts the recording and the song together, counts the progress and
// stops the song at the trim end, which ends the recording.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_scene_link.hpp"
#include "fasttransition/transition_records.hpp"
#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/task.hpp"
#include "platform/sound/sound.hpp"
#include "platform/visuals/assets.hpp"
#include "platform/visuals/camera.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/multiple_image_manager.hpp"
#include "template/template_records.hpp"

namespace tavo {

class FilterData;

class ApplyExportSetting : public Behaviour<ApplyExportSetting> {
  public:
    static constexpr std::string_view type_name = "ApplyExportSetting";
    static inline Ref<ApplyExportSetting> instance;

    Ref<GameObject> _ThemeParent;
    Ref<GameObject> _ParticleParent;
    Ref<GameObject> _FrameParent;
    Ref<AudioSource> _Audio;
    Ref<Camera> _MainCamera;
    Ref<Camera> _FinalOutputCamera;
    Ref<Camera> _VideoCamera;
    Ref<RawImage> _Projector;
    Ref<RawImage> _ProjectorDisplay_9_16;
    Ref<RawImage> _ProjectorDisplay_4_5;
    Ref<RawImage> _ProjectorDisplay_1_1;
    Ref<RawImage> _ProjectorDisplay_16_9;
    Ref<RawImage> _FinalOutPut_9_16;
    Ref<RawImage> _FinalOutPut_4_5;
    Ref<RawImage> _FinalOutPut_1_1;
    Ref<RawImage> _FinalOutPut_16_9;
    Ref<Image> _LayerImage;
    Ref<GameObject> Layers;
    Ref<GameObject> _DataLoaders;
    Ref<MultipleImageManager> _manager;
    Ref<GameObject> _VideoRenderer;
    Ref<RawImage> _VideoRendererBack;
    Ref<GameObject> VCR;
    Ref<RawImage> _SetOriginal;
    Ref<RawImage> _SetFitTOScale;
    Ref<RawImage> _SetStretch;
    Ref<GameObject> _VideoParent;
    bool startCalculate = false;
    float TotalLength = 0;
    float CurrentTime = 0;
    Ref<Text> _Percentage;
    Ref<Image> Loader;
    bool VideoReadyNow = false;
    Ref<GameObject> _LoadingPanel;
    bool isSoundPlaying = false;
    float CurrentSoundTime = 0;
    Ref<GameObject> MainLoader;
    Ref<GameObject> DefaultVideoEffct;
    Ref<GameObject> VideoEffectParent;
    bool IsParticleInstantiated = false;
    bool IsFilterOrTransitionGenerated = false;
    bool IsSoundLoaded = false;
    Ref<AudioClip> _TavoClip;
    Ref<GameObject> _CurrentParticle;
    Ref<GameObject> _CurrentTheme;
    Ref<GameObject> CurrentMultipleImageTemplate;
    // The decorative frame shown over the export, when the user chose one.
    Ref<GameObject> CurrentFrame;

    static void describe(Describer<ApplyExportSetting>& d);
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Assembly: particle template, then filter or transition, then song, then recording.
    void LoadTavoMusic();
    void LoadMyParticle();
    void LoadMyFilterOrTransition();
    void LoadFilter(Ref<Object> Filter);
    void LoadTransition(Ref<Object> Transition);
    void LoadMySound();
    void StartCapturing();
    // Template over the user's video.
    void GenerateVideoEffect(Ref<Object> VideoEffect);
    void LoadVideo(const std::string& path);
    // Writes the edited texts of the state record into the template's text groups.
    void ApplyTexts(ParticleData& data);
    void RestartTransactionInPrafab();

    Task LoadAssetBundle(Ref<Object> bundle, std::string PrefabName);
    Task ApplyBeatSettingForInstantiatedAssetBundle(Ref<GameObject> Particle);
    Task LoadSlideshowTheme();
    Task LoadFrame(Ref<Object> _myTemplateAsset, std::string PrefabName);

    // Hand-overs to the exporters of later work, set by them when their components wake:
    // the fast-transition exporter takes the record and does the whole export;
    static inline std::function<void(const transitionDataExport&)> fast_transition_export;
    // the slideshow makes the copy of its theme for the export scene and keeps only the variant
    // of ShowToast.videoSizeNumber active.
    static inline std::function<GameObject*(Object& theme, Scene& scene)> copy_slideshow_theme;
    static inline std::function<void(GameObject& copy, int variant)> show_slideshow_variant;

    // The final-output camera's own target (not stored).
    RenderTexture* final_output_target() const { return final_target_.get(); }
    bool frame_settled() const { return frame_settled_; }

  private:
    void route_cameras();
    void set_up_user_video();
    void place_stretched(GameObject& copy, GameObject* parent);
    void place_watermark();
    void apply_export_beat_settings();
    void begin_recording(const std::string& audio_path);
    // The state record's picture as a texture and a sprite, whichever of the two it is.
    struct PictureParts {
        Ref<Texture2D> texture;
        Ref<Sprite> sprite;
    };
    PictureParts picture_parts(const Ref<Object>& picture);
    Task wait_for_particle();
    Task wait_for_filter_or_transition();
    Task wait_for_sound();
    Task filter_after_a_frame(Ref<Object> filter);
    Task transition_after_a_frame(Ref<Object> transition);
    void watch_user_video(Texture2D* frame);
    void show_video_box(Texture2D* frame);

    static constexpr float trim_tolerance = 1e-4f;
    double sound_started_at_ = 0;
    double song_elapsed_ = 0;
    ExportSceneLink link_;
    std::shared_ptr<RenderTexture> final_target_;
    std::vector<std::unique_ptr<Object>> made_pictures_;
    bool frame_settled_ = true;
    bool slideshow_ = false;
    bool fast_transition_ = false;
};

}  // namespace tavo
