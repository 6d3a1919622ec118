#pragma once
// Diagnostics a scene may carry: two frame-rate readouts and a line that follows objects.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/world_renderers.hpp"

namespace tavo {

// Keeps the line drawer's points on a set of moving objects.
class LineRendererPositionUpdater : public Behaviour<LineRendererPositionUpdater> {
  public:
    static constexpr std::string_view type_name = "LineRendererPositionUpdater";

    Ref<LineRenderer> lr;
    std::vector<Ref<GameObject>> Position;

    static void describe(Describer<LineRendererPositionUpdater>& d);
    void Start() override;
    void Update() override;
};

// Counts frames and shows the rate a few times a second, drawn over the screen.
class FPSCounter : public Behaviour<FPSCounter>, public ScreenDrawable {
  public:
    static constexpr std::string_view type_name = "FPSCounter";

    float updateRate = 4;
    int frameCount = 0;
    float nextUpdate = 0;
    float fps = 0;
    float fontSize = 0;
    Color textColor{0, 0, 0, 1};

    static void describe(Describer<FPSCounter>& d);
    void Start() override;
    void Update() override;
    std::string shown() const;
    void draw_on_screen(render::DrawList& list) const override;
};

// Averages time scale over frame time across half-second intervals, shown on a label.
class FramesPerSecond : public Behaviour<FramesPerSecond> {
  public:
    static constexpr std::string_view type_name = "FramesPerSecond";

    Ref<Text> label;
    float updateInterval = 0.5f;
    float accum = 0;
    int frames = 0;
    float timeleft = 0;
    std::string text;

    static void describe(Describer<FramesPerSecond>& d);
    void Start() override;
    void Update() override;
};

}  // namespace tavo
