#pragma once
// What the preview and the export do alike with a transition scene: show the orientation of
// the size code, put the photos into its picture groups and measure its animation.
#include <string>
#include <vector>

#include "platform/core/game_object.hpp"
#include "template/template_records.hpp"

namespace tavo {

class TransitionScene {
  public:
    explicit TransitionScene(TemplateData& data) : data_(data) {}

    // Puts a new transition scene under `parent`: at its origin, stretched over it, scale one.
    static void place(GameObject& scene, GameObject* parent);

    // The orientation object of a size code ("0" portrait, "1" 4:5, "2" square); null for any
    // other code.
    GameObject* orientation(const std::string& size_code) const;
    // Shows only the orientation of the code; any other code switches nothing.
    void show_only(const std::string& size_code) const;
    // Group g shows photo k, k advancing by one per group before it is used and wrapping to 0
    // when not below the photo count: with photos A, B, C the groups show B, C, A, B, ...
    // Answers how many images were given a photo; nothing is placed for other codes or
    // without photos.
    int put_photos_in(const std::string& size_code, const std::vector<Ref<Object>>& photos) const;
    // The length of the first clip of the square orientation's animation player, in seconds;
    // 0 without one.
    float animation_length() const;

  private:
    TemplateData& data_;
};

}  // namespace tavo
