#pragma once
// Small components that slideshow themes carry: images and texts that repeat another one, and the
// record of the theme's image lists and synchronizers.
#include <string_view>
#include <vector>

#include "audiosync/synchronize_color.hpp"
#include "audiosync/synchronizers.hpp"
#include "platform/anim/animator.hpp"
#include "platform/core/component.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/filter_data.hpp"

namespace tavo {

// Shows, every frame after all updates, the photo that `imgDuplicate` shows.
class VideoImageFlip : public Behaviour<VideoImageFlip> {
  public:
    static constexpr std::string_view type_name = "Quillon.VideoImageFlip";
    Ref<Image> imgDuplicate;
    static void describe(Describer<VideoImageFlip>& d);
    void LateUpdate() override;
};

// Takes `originaltext`'s text on its first frame.
class CopyText : public Behaviour<CopyText> {
  public:
    static constexpr std::string_view type_name = "Quillon.CopyText";
    Ref<Text> originaltext;
    static void describe(Describer<CopyText>& d);
    void Start() override;
};

// Shows, every frame after all updates, `simpleText`'s text in its rich-text label.
class CopyTextMesh : public Behaviour<CopyTextMesh> {
  public:
    static constexpr std::string_view type_name = "Quillon.CopyTextMesh";
    Ref<Text> simpleText;
    static void describe(Describer<CopyTextMesh>& d);
    void LateUpdate() override;
};

// What a theme holds, as a record; its synchronizers run by themselves.
class ThemeData : public Behaviour<ThemeData> {
  public:
    static constexpr std::string_view type_name = "TavoMusic.ThemeData";
    std::vector<UserImageList> _ImageLists;
    Ref<Animator> _MyAnimator;
    Ref<Image> _Layer;
    std::vector<Ref<SynchronizeColor>> _SynchronizeColor;
    std::vector<Ref<SynchronizeImageFill>> _SynchronizeImageFill;
    std::vector<Ref<SynchronizeLight>> _SynchronizeLight;
    std::vector<Ref<SynchronizeScale>> _SynchronizeScales;
    std::vector<Ref<SynchronizeVibration>> _SynchronizeVibration;
    std::vector<Ref<SynchronizeFlare>> _SynchroniseFlare;
    std::vector<Ref<SynchronizeUiEffectToneMode>> _SynchronizeUiEffectToneMode;
    bool AssignLight = false;
    static void describe(Describer<ThemeData>& d);
};

}  // namespace tavo
