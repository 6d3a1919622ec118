/*
 * Small theme components that mirror a sprite or a text from a linked original onto their own
 * object, and ThemeData, which here only describes its fields. A copy is skipped when either the
 * own component or the original is absent.
 */
#include "slideshow/theme_parts.hpp"

namespace tavo {

void VideoImageFlip::describe(Describer<VideoImageFlip>& d) {
    d.TAVO_FIELD(imgDuplicate);
}

void VideoImageFlip::LateUpdate() {
    Image* own = get_component<Image>();
    Image* original = imgDuplicate.get();
    if (own && original) {
        own->sprite = original->sprite;
    }
}

void CopyText::describe(Describer<CopyText>& d) {
    d.TAVO_FIELD(originaltext);
}

// Copies once, so a later change of the original's text does not show here.
void CopyText::Start() {
    Text* own = get_component<Text>();
    Text* original = originaltext.get();
    if (own && original) {
        own->text = original->text;
    }
}

void CopyTextMesh::describe(Describer<CopyTextMesh>& d) {
    d.TAVO_FIELD(simpleText);
}

// Copies anew in each frame, from a plain Text to a RichText, so it follows later changes, unlike
// CopyText.
void CopyTextMesh::LateUpdate() {
    RichText* own = get_component<RichText>();
    Text* original = simpleText.get();
    if (own && original) {
        own->text = original->text;
    }
}

void ThemeData::describe(Describer<ThemeData>& d) {
    d.TAVO_FIELD(_ImageLists)
        .TAVO_FIELD(_MyAnimator)
        .TAVO_FIELD(_Layer)
        .TAVO_FIELD(_SynchronizeColor)
        .TAVO_FIELD(_SynchronizeImageFill)
        .TAVO_FIELD(_SynchronizeLight)
        .TAVO_FIELD(_SynchronizeScales)
        .TAVO_FIELD(_SynchronizeVibration)
        .TAVO_FIELD(_SynchroniseFlare)
        .TAVO_FIELD(_SynchronizeUiEffectToneMode)
        .TAVO_FIELD(AssignLight);
}

}  // namespace tavo
