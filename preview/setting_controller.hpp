#pragma once
// The preview controller. This holds its launch handshake and the return after an export.
#include <string_view>
#include <vector>

#include "platform/anim/animator.hpp"

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/assets.hpp"
#include "platform/visuals/ui_components.hpp"

namespace tavo {

class SettingController : public Behaviour<SettingController> {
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

    // Replays the current work from its start: the song from the start time, the photo
    // sequence, the seek bar. The slideshow and fast-transition modes join with their loaders.
    void OnReplayClick();
};

}  // namespace tavo
