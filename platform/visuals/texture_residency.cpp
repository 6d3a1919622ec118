/*
 * Decides at the end of each frame which watched textures keep their pixels. Textures enter
 * through watch, which holds them weakly, so watching does not keep one alive. The frame hook then
 * runs review, which has collect gather the raw texture pointers held in the active and persistent
 * scenes, and matches each watched entry against that list to make its pixels, let them go or
 * leave them.
 */
#include "platform/visuals/texture_residency.hpp"

#include <algorithm>

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/visuals/assets.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/world_renderers.hpp"

namespace tavo {

namespace {

// Null when the reference is empty or the sprite has no texture; such nulls enter the held list
// but match no watched texture.
const render::Texture* texture_of(const Ref<Sprite>& sprite) {
    const Sprite* picture = sprite.get();
    return picture ? picture->sprite.texture.get() : nullptr;
}

}  // namespace

TextureResidency& TextureResidency::of(Engine& engine) {
    if (TextureResidency* found = engine.service<TextureResidency>()) {
        return *found;
    }
    auto made = std::make_shared<TextureResidency>(engine);
    engine.provide(made);
    return *made;
}

TextureResidency::TextureResidency(Engine& engine) : engine_(engine) {
    hook_ = engine_.add_frame_hook(FrameStage::end_of_frame, [this] { review(); });
}

TextureResidency::~TextureResidency() {
    // The hook's lambda captures this, so it must not outlast the object.
    engine_.remove_frame_hook(hook_);
}

void TextureResidency::watch(const render::TextureHandle& texture) {
    if (texture && texture->remakable()) {
        // The current frame counts as the last held one, so a texture that no object takes still
        // gets its full keep_frames.
        watched_.push_back({texture, engine_.time().frame_count, false});
    }
}

std::size_t TextureResidency::resident() const {
    return static_cast<std::size_t>(
        std::count_if(watched_.begin(), watched_.end(), [](const Watched& each) {
            auto texture = each.texture.lock();
            return texture && texture->resident();
        }));
}

void TextureResidency::collect(const GameObject& object,
                               std::vector<const render::Texture*>& held) const {
    for (const auto& component : object.components()) {
        if (const auto* image = dynamic_cast<const Image*>(component.get())) {
            held.push_back(texture_of(image->sprite));
        } else if (const auto* raw = dynamic_cast<const RawImage*>(component.get())) {
            // The reference may also be a RenderTexture, which fails this cast and is left out.
            if (const auto* texture = dynamic_cast<const Texture2D*>(raw->texture.get())) {
                held.push_back(texture->texture.get());
            }
        } else if (const auto* renderer = dynamic_cast<const SpriteRenderer*>(component.get())) {
            held.push_back(texture_of(renderer->sprite));
        }
    }
    for (const auto& child : object.children()) {
        collect(*child, held);
    }
}

void TextureResidency::review() {
    std::erase_if(watched_, [](const Watched& each) { return each.texture.expired(); });
    if (watched_.empty()) {
        return;
    }
    std::vector<const render::Texture*> held;
    for (Scene* scene : {engine_.active_scene(), &engine_.persistent_scene()}) {
        if (scene) {
            for (const auto& root : scene->roots()) {
                collect(*root, held);
            }
        }
    }
    // Sorted for the binary search made below for each watched texture.
    std::sort(held.begin(), held.end());
    const std::uint64_t now = engine_.time().frame_count;
    std::size_t waiting = 0;  // bytes of the photos not held yet that keep their pixels
    for (Watched& each : watched_) {
        render::TextureHandle texture = each.texture.lock();
        if (std::binary_search(held.begin(), held.end(), texture.get())) {
            each.last_held = now;
            each.held_before = true;
            if (!texture->resident() && !texture->making()) {
                // The hold's lambda owns a handle, so the texture lives until its making ends.
                texture->make_ahead();
                // A fixed-step clock lets the next frame wait for it, so runs repeat exactly.
                engine_.hold_frames_until([texture] { return !texture->making(); });
            }
        } else if (texture->resident() && now - each.last_held > keep_frames) {
            texture->let_go();
        } else if (texture->resident() && !each.held_before) {
            const std::size_t bytes = static_cast<std::size_t>(texture->width()) *
                                      static_cast<std::size_t>(texture->height()) * 4;
            // The budget goes in watching order: four photos of 8,294,400 bytes fill the
            // 33,177,600 exactly and stay, a fifth is let go. A smaller one later in the list may
            // still fit.
            if (waiting + bytes > waiting_bytes) {
                texture->let_go();
            } else {
                waiting += bytes;
            }
        }
    }
}

}  // namespace tavo
