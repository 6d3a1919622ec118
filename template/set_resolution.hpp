#pragma once
// The layout of the preview area: the preview's height as a share of the control canvas, the
// 9:16 view inside it, the sizes of the projections and the controls beside them.
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/ui_components.hpp"

namespace tavo {

class SetResolution : public Behaviour<SetResolution> {
  public:
    static constexpr std::string_view type_name = "SetResolution";
    static inline Ref<SetResolution> instance;
    static constexpr float first_frame_percentage = 65;

    Ref<Slider> BeatSlider;
    Ref<Slider> SimulationSlider;
    Ref<Button> RefreshBeatSlider;
    Ref<Button> RefreshSimulationSlider;
    Ref<Button> FavParticleButton;
    Ref<Button> LayerButton;
    Ref<Text> CurrentSecond;
    Ref<Text> TotalSecong;
    Ref<GameObject> _ControlCanvas;  // its size drives the layout
    Ref<GameObject> _PreviewBack;
    Ref<GameObject> _TimeSeekBar;
    Ref<GameObject> _LivePreviewSection;
    Ref<GameObject> _BottomPanelScroller;
    Ref<GameObject> _ThemeCanvas;
    Ref<GameObject> _BackSupport;
    std::vector<Ref<GameObject>> _RightSideObject;
    std::vector<Ref<GameObject>> _LeftSideObject;
    float _myPreviewHeight = 0;
    Vec2 Native_9_16;
    float PortraitViewX = 0;
    float PortraitViewY = 0;

    static void describe(Describer<SetResolution>& d);
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Lays the preview area out with the preview `Percentage` percent of the control canvas high.
    void CalculatePreview(float Percentage);
    // The side controls a template load shows and a reset hides: the first and eighth
    // right-hand and the first three left-hand controls.
    void show_side_controls(bool shown);
    // The control canvas in canvas units: a screen canvas covers the screen at its scale, any
    // other object has its own rectangle.
    Vec2 control_canvas_size() const;
};

}  // namespace tavo
