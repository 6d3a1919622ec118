#pragma once
// The root of a single-photo (filter) template, and how photos go into picture slots.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/assets.hpp"
#include "template/template_records.hpp"

namespace tavo {

// The images of one slot group that all show the user's photo.
struct UserImageList {
    static constexpr std::string_view type_name = "UserImageList";
    ComponentList _Images;
    static void describe(Describer<UserImageList>& d);
};

class FilterData : public Behaviour<FilterData>, public PhotoTemplateSynchronizers {
  public:
    static constexpr std::string_view type_name = "FilterData";

    std::vector<UserImageList> _ImageLists_Portrait;
    Ref<GameObject> Portrait;
    std::vector<UserImageList> _ImageLists_InstaPortrait;
    Ref<GameObject> InstaPortrait;
    std::vector<UserImageList> _ImageLists_Square;
    Ref<GameObject> Square;
    Ref<Component> _MyAnimator;
    Ref<Component> _Layer;
    bool AssignLight = false;

    static void describe(Describer<FilterData>& d);
    // The slot groups of a size code "0".."2"; null for others.
    std::vector<UserImageList>* groups_for(const std::string& size_code);
    // Switches on the variant of the size code and off the other two; other codes change nothing.
    void show_variant(const std::string& size_code);
};

// Puts a picture into every image or raw image of the slots: images show it as a sprite
// covering the whole picture, pivot at its centre, 100 pixels per unit.
void put_picture(const ComponentList& slots, const Ref<Texture2D>& picture,
                 const Ref<Sprite>& sprite);

}  // namespace tavo
