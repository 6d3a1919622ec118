#pragma once
// The preview controller: the preview's buttons and host messages, the pause that follows the
// song, the replay of each preview mode, and the start of the export.
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animator.hpp"

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/assets.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/loader_peers.hpp"
#include "videobackground/video_controls.hpp"

namespace tavo {

class SettingController : public Behaviour<SettingController>,
                          public VideoControls,
                          public PreviewEditor {
  public:
    static constexpr std::string_view type_name = "SettingController";
    static inline Ref<SettingController> instance;

    Ref<GameObject> _CurrentTheme;                // the filter template on show
    Ref<GameObject> _CurrentParticle;             // the beat template on show
    Ref<GameObject> _CurrentMultipleTransaction;  // the multi-photo template on show
    Ref<Sprite> _UnSelectedThemeBorder;
    Ref<Sprite> _SelectedThemeBorder;
    bool _IsPaused = false;
    Ref<GameObject> ReplayButton_MainPreview;
    Ref<Image> _FavTempButtonImage;
    Ref<Slider> Beats;        // beat strength
    Ref<Slider> Simmulation;  // particle simulation strength
    std::vector<Ref<Sprite>> _FavTemplateSprite;
    Ref<Image> _LayerImage;
    Ref<Object> _CurrentLoadedAssetBundle;  // the archive of the template shown
    Ref<GameObject> _FavouriteButton;
    Ref<GameObject> _SettingButton;
    Ref<GameObject> _LayerButton;
    Ref<GameObject> _MyLoadingPanel;
    Ref<GameObject> WaterMarkRemover;
    Ref<GameObject> VideoStory;
    Ref<Animator> _SettingPanel;
    Ref<GameObject> _FitToScreenbtn;
    Ref<GameObject> _Fillbtn;
    Ref<GameObject> _Stretchbtn;
    Ref<GameObject> _VideoPositionBtnParent;
    Ref<Text> _LayerCounter;
    Ref<GameObject> CounterParent;
    float MaxZoom = 0;
    float MinZoom = 0;
    bool ZoomDependencyOnWidth = false;
    float RawImageWidth = 0;
    float RawImageHeight = 0;
    float CurrentValue = 0;

    static void describe(Describer<SettingController>& d);
    void Awake() override;
    void Start() override;
    void Update() override;

    // Buttons of the preview scene.
    // Replays the current work from its start in the active mode: slideshow, fast transition,
    // user video or beat template.
    void OnReplayClick() override;
    void OnBackClick();
    void OnFavouriteClick();
    void OpenFrame();
    void OpenStickers();
    void OnLayerButtonClicked();
    // The video-fit cycle: the visible button names the mode a tap applies next.
    void FitToScreen();
    void Fill();
    void Stretch();
    void RefreshBeatsSlider();
    void RefreshSimulationSlider();
    // The remove-watermark control: the next export carries no watermark.
    void RemoveWaterMark();
    // Completes the state record and loads the export scene.
    void FinalExport();

    // Host messages.
    void ChangeCanvas(const std::string& CanvasID);
    void OnSelectQuality(const std::string& Size);
    void ShowTextPanel(const std::string& ignored);
    void OnSettingButtonClick(const std::string& state);
    void ChangefavouriteButtonSprite(const std::string& favourite);
    void VideoSizeChange(const std::string& value);
    void checkAndroidVersion(const std::string& level);
    void NothingIsChanged(const std::string& ignored);

    // The preview modes, tested in this order wherever they matter.
    enum class Mode { slideshow, fast_transition, user_video, beat_template };
    static Mode mode();

  private:
    // The beat template stopped at the song's end: the song stopped (`_IsPaused`), or the seek
    // bar ran out and froze the time while the song's last moment still plays.
    bool frozen_at_song_end() const;
    // Edited texts resume a frozen preview: the song and the seek bar start again.
    void link_text_editor();
    void replay_slideshow();
    void replay_fast_transition();
    void replay_user_video();
    void replay_beat_template();
    // Components of folders of their own, reached by type name until they are built.
    static bool slideshow_is_loading();
    static GameObject* copy_slideshow_theme(Object& theme);
    static void show_slideshow_variant(int index);
    static void play_slideshow_music();
    static void play_fast_transition_song();
    static void restart_fast_transition();
    static void video_background(const char* scale_mode);
    static void replay_video_player();
    static void pause_video_player();
    static void size_video_fit_box(float width, float height);
    void show(const Ref<GameObject>& object, bool shown);

    // What the video background asks of the preview.
    void show_video_loading(bool shown) override;
    void show_video_buttons(bool shown) override;
    void show_fit_button() override;
    void hide_video_buttons() override;
    VideoZoom video_zoom() const override;
    void set_video_zoom(const VideoZoom& zoom) override;
    void start_seek_bar(float seconds) override;
    void build_video_effects(const std::string& size) override;

    // What the loaders and the song ask of the preview.
    Ref<GameObject>& part(PreviewPart which) override;
    Ref<Object>& shown_template_archive() override { return _CurrentLoadedAssetBundle; }
    Ref<Slider>& beat_slider() override { return Beats; }
    Ref<Slider>& simulation_slider() override { return Simmulation; }
    Sprite* theme_border(bool selected) override {
        return selected ? _SelectedThemeBorder.get() : _UnSelectedThemeBorder.get();
    }
    void set_max_zoom(float zoom) override { MaxZoom = zoom; }
};

}  // namespace tavo
