#include "template/filter_data.hpp"

#include "platform/visuals/ui_components.hpp"

namespace tavo {

void UserImageList::describe(Describer<UserImageList>& d) {
    d.field("_Images", &UserImageList::_Images);
}

void FilterData::describe(Describer<FilterData>& d) {
    using F = FilterData;
    d.field("_ImageLists_Portrait", &F::_ImageLists_Portrait)
        .field("Portrait", &F::Portrait)
        .field("_ImageLists_InstaPortrait", &F::_ImageLists_InstaPortrait)
        .field("InstaPortrait", &F::InstaPortrait)
        .field("_ImageLists_Square", &F::_ImageLists_Square)
        .field("Square", &F::Square)
        .field("_MyAnimator", &F::_MyAnimator)
        .field("_Layer", &F::_Layer);
    PhotoTemplateSynchronizers::describe_lists(d);
    d.field("AssignLight", &F::AssignLight);
}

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
    if (size_code != "0" && size_code != "1" && size_code != "2") {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (GameObject* variant = variants[i]->get()) {
            variant->set_active(size_code == codes[i]);
        }
    }
}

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
