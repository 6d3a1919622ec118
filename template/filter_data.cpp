/*
 * Chooses among a filter's three size variants and fills picture slots. The codes "0", "1" and "2"
 * stand for Portrait, InstaPortrait and Square in both groups_for and show_variant, so the two
 * must change together.
 */
#include "template/filter_data.hpp"

#include "platform/visuals/ui_components.hpp"

namespace tavo {

void UserImageList::describe(Describer<UserImageList>& d) {
    d.TAVO_FIELD(_Images);
}

void FilterData::describe(Describer<FilterData>& d) {
    d.TAVO_FIELD(_ImageLists_Portrait)
        .TAVO_FIELD(Portrait)
        .TAVO_FIELD(_ImageLists_InstaPortrait)
        .TAVO_FIELD(InstaPortrait)
        .TAVO_FIELD(_ImageLists_Square)
        .TAVO_FIELD(Square)
        .TAVO_FIELD(_MyAnimator)
        .TAVO_FIELD(_Layer);
    PhotoTemplateSynchronizers::describe_lists(d);
    d.TAVO_FIELD(AssignLight);
}

// The pointer leads into this component's own list: edits through it change the filter, and it
// must not outlive the component. An unknown code gives null.
std::vector<UserImageList>* FilterData::groups_for(const std::string& size_code) {
    if (size_code == "0") {
        return &_ImageLists_Portrait;
    }
    if (size_code == "1") {
        return &_ImageLists_InstaPortrait;
    }
    if (size_code == "2") {
        return &_ImageLists_Square;
    }
    return nullptr;
}

void FilterData::show_variant(const std::string& size_code) {
    const char* codes[] = {"0", "1", "2"};
    Ref<GameObject>* variants[] = {&Portrait, &InstaPortrait, &Square};
    // Checked before the loop, since an unknown code would otherwise match nothing and hide all
    // three variants.
    if (size_code != "0" && size_code != "1" && size_code != "2") {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (GameObject* variant = variants[i]->get()) {
            variant->set_active(size_code == codes[i]);
        }
    }
}

// An Image takes the sprite and a RawImage the texture, so callers pass both forms. Absent slots
// and other components fail both casts and are skipped.
void put_picture(const ComponentList& slots, const Ref<Texture2D>& picture,
                 const Ref<Sprite>& sprite) {
    for (const Ref<Component>& slot : slots) {
        Component* each = slot.get();
        if (auto* image = dynamic_cast<Image*>(each)) {
            image->sprite = sprite;
        } else if (auto* raw = dynamic_cast<RawImage*>(each)) {
            raw->texture = Ref<Object>(picture.get());
        }
    }
}

}  // namespace tavo
