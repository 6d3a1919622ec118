/*
 * Declares two scene components. One switches the preview between aspect ratios from a text code,
 * and the other holds the timing fields, percentage labels and loader pictures of an export. Both
 * can be reached through a static instance reference.
 */
#pragma once
// The projection switch between the four aspect ratios, and the slideshow export's progress.
#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/loader_peers.hpp"

namespace tavo {

// Overriding PreviewLoader from PreviewProjection lets code that holds only that interface switch
// the ratio, so the two signatures must stay in step.
class PreviewManager : public Behaviour<PreviewManager>, public PreviewProjection {
  public:
    static constexpr std::string_view type_name = "PreviewManager";
    static inline Ref<PreviewManager> instance;

    static void describe(Describer<PreviewManager>& d);
    void Awake() override;

    // "0".."3" switch to 9:16, 4:5, 1:1, 16:9; anything else changes nothing.
    void PreviewLoader(const std::string& Resolution) override;
    void Load_9_16();
    void Load_4_5();
    void Load_1_1();
    void Load_16_9();
};

class VideoProgressManager : public Behaviour<VideoProgressManager> {
  public:
    static constexpr std::string_view type_name = "VideoProgressManager";
    static inline Ref<VideoProgressManager> instance;

    bool startCalculate = false;
    float TotalLength = 0;
    float CurrentTime = 0;
    // Labels and loader pictures come in matching sets for portrait, square and landscape.
    Ref<Text> PercentageViewPortrait;
    Ref<Text> PercentageViewSquare;
    Ref<Text> PercentageViewLandscape;
    Ref<Image> PortraitLoader;
    Ref<Image> SquareLoader;
    Ref<Image> LandscapeLoader;
    bool VideoReadyNow = false;

    static void describe(Describer<VideoProgressManager>& d);
    void Awake() override;
    void Update() override;
};

}  // namespace tavo
