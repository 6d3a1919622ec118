#pragma once
// The preview controller. This holds its launch handshake and the return after an export.
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/ui_components.hpp"

namespace tavo {

class SettingController : public Behaviour<SettingController> {
  public:
    static constexpr std::string_view type_name = "SettingController";
    static inline Ref<SettingController> instance;

    Ref<GameObject> _CurrentParticle;       // the beat template on show
    Ref<Object> _CurrentLoadedAssetBundle;  // the archive of the template shown
    Ref<GameObject> _MyLoadingPanel;
    Ref<GameObject> ReplayButton_MainPreview;
    Ref<Slider> Beats;        // beat strength
    Ref<Slider> Simmulation;  // particle simulation strength
    Ref<Image> _LayerImage;
    Ref<Text> _LayerCounter;
    Ref<GameObject> CounterParent;
    Ref<Sprite> _UnSelectedThemeBorder;  // a catalogue button's frame when not chosen
    Ref<Sprite> _SelectedThemeBorder;    // and when chosen

    static void describe(Describer<SettingController>& d);
    void Awake() override;
    void Start() override;

    // Replays the current work from its start: the song from the start time, the photo
    // sequence, the seek bar. The slideshow and fast-transition modes join with their loaders.
    void OnReplayClick();
};

}  // namespace tavo
