#pragma once
// The seek bar under the preview: elapsed and total time of the play-through and a bar that
// fills; when the play-through is over it freezes the preview and offers replay.
#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/loader_peers.hpp"

namespace tavo {

class SeekbarManager : public Behaviour<SeekbarManager>, public PreviewSeekbar {
  public:
    static constexpr std::string_view type_name = "SeekbarManager";
    static inline Ref<SeekbarManager> instance;

    float TotalSecond = 0;
    float CurrentSecond = 0;
    float CurrentTimer = 0;
    bool startTimeCalculation = false;
    Ref<Text> _CurrentTime;
    Ref<Text> _TotalTime;
    Ref<Image> VideoBar;

    static void describe(Describer<SeekbarManager>& d);
    void Awake() override;
    void Update() override;

    void StartSeekBaars(float seconds) override;
    void set_counting(bool counting) override { startTimeCalculation = counting; }
    void Disapear();

    // Minutes and seconds, two digits each: 75.5 s is "01:15"; an hour or more wraps.
    static std::string time_text(float seconds);
};

}  // namespace tavo
