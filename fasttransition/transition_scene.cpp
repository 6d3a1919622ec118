/*
 * Fits a transition scene under its parent, fills it with photos and times its animation.
 * Switching orientations and placing photos both go through one lookup by size code, so an unknown
 * code leaves the scene as it was. The class keeps only a reference to the template data, which
 * must outlive it.
 */
#include "fasttransition/transition_scene.hpp"

#include "platform/anim/animator.hpp"
#include "platform/visuals/ui_components.hpp"

namespace tavo {

void TransitionScene::place(GameObject& scene, GameObject* parent) {
    scene.set_parent(parent);
    scene.transform.local_position = {};
    scene.transform.local_scale = {1, 1, 1};
    // Anchors on the parent's corners with a zero size delta make the rectangle follow the
    // parent's size.
    if (scene.has_rect) {
        scene.rect.anchor_min = {0, 0};
        scene.rect.anchor_max = {1, 1};
        scene.rect.anchored_position = {};
        scene.rect.size_delta = {};
    }
}

GameObject* TransitionScene::orientation(const std::string& size_code) const {
    if (size_code == "0") {
        return data_.PortraitTemplate.get();
    }
    if (size_code == "1") {
        return data_.InstaPortraitTemplate.get();
    }
    if (size_code == "2") {
        return data_.SquareTemplate.get();
    }
    return nullptr;
}

void TransitionScene::show_only(const std::string& size_code) const {
    GameObject* shown = orientation(size_code);
    // Without this return a null would match no orientation, and the loop would switch all of them
    // off.
    if (!shown) {
        return;
    }
    for (GameObject* each : {data_.PortraitTemplate.get(), data_.InstaPortraitTemplate.get(),
                             data_.SquareTemplate.get()}) {
        if (each) {
            each->set_active(each == shown);
        }
    }
}

int TransitionScene::put_photos_in(const std::string& size_code,
                                   const std::vector<Ref<Object>>& photos) const {
    GameObject* shown = orientation(size_code);
    auto* groups = shown ? shown->get_component<TransitionData>() : nullptr;
    const std::size_t count = photos.size();
    if (!groups || count == 0) {
        return 0;
    }
    int placed = 0;
    std::size_t k = 0;
    for (const Ref<ImageManager>& group : groups->ImageList) {
        // Advances before the null check, so a missing group still uses up its turn: with four
        // photos and a null first group, the second shows photos[2].
        ++k;
        const ImageManager* images = group.get();
        if (!images) {
            continue;
        }
        for (const Ref<Component>& each : images->ImageList) {
            if (k >= count) {
                k = 0;
            }
            auto* image = dynamic_cast<Image*>(each.get());
            auto* photo = dynamic_cast<Sprite*>(photos[k].get());
            // An entry of another type keeps its sprite and is not counted.
            if (image && photo) {
                image->sprite = photo;
                ++placed;
            }
        }
    }
    return placed;
}

float TransitionScene::animation_length() const {
    auto* player = dynamic_cast<Animator*>(data_.SquareAnimator.get());
    if (!player) {
        return 0;
    }
    std::vector<Ref<AnimationClip>> clips = player->clips();
    // The first clip can itself be null, which also gives 0.
    if (clips.empty() || !clips.front()) {
        return 0;
    }
    return static_cast<float>(clips.front()->length());
}

}  // namespace tavo
