#include "slideshow/theme_parts.hpp"

namespace tavo {

void VideoImageFlip::describe(Describer<VideoImageFlip>& d) {
    d.field("imgDuplicate", &VideoImageFlip::imgDuplicate);
}

void VideoImageFlip::LateUpdate() {
    Image* own = get_component<Image>();
    Image* original = imgDuplicate.get();
    if (own && original) {
        own->sprite = original->sprite;
    }
}

void CopyText::describe(Describer<CopyText>& d) {
    d.field("originaltext", &CopyText::originaltext);
}

void CopyText::Start() {
    Text* own = get_component<Text>();
    Text* original = originaltext.get();
    if (own && original) {
        own->text = original->text;
    }
}

void CopyTextMesh::describe(Describer<CopyTextMesh>& d) {
    d.field("simpleText", &CopyTextMesh::simpleText);
}

void CopyTextMesh::LateUpdate() {
    RichText* own = get_component<RichText>();
    Text* original = simpleText.get();
    if (own && original) {
        own->text = original->text;
    }
}

void ThemeData::describe(Describer<ThemeData>& d) {
    using T = ThemeData;
    d.field("_ImageLists", &T::_ImageLists)
        .field("_MyAnimator", &T::_MyAnimator)
        .field("_Layer", &T::_Layer)
        .field("_SynchronizeColor", &T::_SynchronizeColor)
        .field("_SynchronizeImageFill", &T::_SynchronizeImageFill)
        .field("_SynchronizeLight", &T::_SynchronizeLight)
        .field("_SynchronizeScales", &T::_SynchronizeScales)
        .field("_SynchronizeVibration", &T::_SynchronizeVibration)
        .field("_SynchroniseFlare", &T::_SynchroniseFlare)
        .field("_SynchronizeUiEffectToneMode", &T::_SynchronizeUiEffectToneMode)
        .field("AssignLight", &T::AssignLight);
}

}  // namespace tavo
