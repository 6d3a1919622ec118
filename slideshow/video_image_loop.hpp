#pragma once
// Movie themes: their photo slots, filled with the user's photos round after round while the
// theme's animation calls in at its keyframes, the video length from the clips and the per-photo
// times, and the name, day and month texts.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animator.hpp"
#include "platform/core/component.hpp"
#include "platform/visuals/assets.hpp"
#include "platform/visuals/ui_components.hpp"

namespace tavo {

// The length of a movie theme from its clips (clip 0, 1 and 2 have their own roles), its base
// time, the photos, the slots and the per-photo times, which repeat from the start when used up.
struct MovieTiming {
    std::vector<float> clip_lengths;
    float base_time = 0;
    int photos = 0;
    int slots = 0;
    bool special = false;
    std::vector<float> photo_times;
    float length() const;
};

class VideoImageLoop : public Behaviour<VideoImageLoop> {
  public:
    static constexpr std::string_view type_name = "Quillon.VideoImageLoop";
    static inline Ref<VideoImageLoop> instance;

    std::vector<Ref<Image>> VideoImg;
    Ref<Animator> MainpreviewAnim;
    std::vector<Ref<Text>> YourName_BDay_video;
    std::vector<Ref<Text>> Date_Bday_video;
    std::vector<Ref<Text>> Month_Bday_video;
    std::vector<std::string> FullMonth{"January",   "February", "March",     "April",
                                       "May",       "June",     "July",      "August",
                                       "September", "October",  "November ", "December"};
    int remImage = 0;
    bool isSpecialTheme = false;
    Ref<Image> fadeImg;
    Ref<Image> bgImage;
    std::vector<Ref<AnimationClip>> anim;
    std::vector<float> imgLength;
    float TotalTime = 0;

    static void describe(Describer<VideoImageLoop>& d);
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void MovieAnimPause();
    void ResumeMovieAnim();

    void UpdateAnimClipTimes();
    void loadImage1();
    // Gives a slot (and the images below it) a photo.
    static void show_in_slot(Image& slot, const Ref<Sprite>& photo);

  private:
    void write_texts();
};

class Anim_event : public Behaviour<Anim_event> {
  public:
    static constexpr std::string_view type_name = "Quillon.Anim_event";

    int cntImageCount = 1;
    int totalImage = 1;
    bool isAnimationFinish = false;

    static void describe(Describer<Anim_event>& d);

    // Animation events.
    void falseValue();
    void DefaultImagePreview();
    void CheckImageCount();
    void BGChange();
    void isVideoFinish();

  private:
    void set_flag(const char* name);
};

}  // namespace tavo
