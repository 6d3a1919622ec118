/*
 * Stores a photo as a pair, the texture and the sprite drawn from it, so that erasing the record
 * frees both, while callers hold the sprite's handle as the photo's identity.
 */
#include "template/user_photos.hpp"

#include <algorithm>

#include "platform/core/engine.hpp"

namespace tavo {

UserPhotos& UserPhotos::of(Engine& engine) {
    return engine.service_or_make<UserPhotos>();
}

Ref<Sprite> UserPhotos::add(std::unique_ptr<Texture2D> texture, int logical_width) {
    render::Sprite picture;
    picture.texture = texture->texture;
    const float width = picture.texture ? static_cast<float>(picture.texture->width()) : 0;
    const float height = picture.texture ? static_cast<float>(picture.texture->height()) : 0;
    picture.rectangle = {0, 0, width, height};
    picture.pivot = {0.5f, 0.5f};
    // A 2000 pixel photo decoded at 1000 gets 50 pixels per unit and still spans 20 units. A
    // logical width of zero or less falls back to 100.
    picture.pixels_per_unit = logical_width > 0 ? 100.0f * width / logical_width : 100.0f;
    auto sprite = std::make_unique<Sprite>(std::move(picture));
    sprite->set_name(texture->name());
    // Taken before the move below empties `sprite`; the sprite itself stays where it is.
    Ref<Sprite> handle = sprite.get();
    photos_.push_back({std::move(texture), std::move(sprite)});
    return handle;
}

Texture2D* UserPhotos::texture_of(const Object* photo) const {
    for (const Photo& each : photos_) {
        if (each.sprite.get() == photo) {
            return each.texture.get();
        }
    }
    return nullptr;
}

void UserPhotos::keep_only(const std::vector<const Object*>& in_use) {
    // An empty `in_use` frees the whole store.
    std::erase_if(photos_, [&](const Photo& each) {
        return std::find(in_use.begin(), in_use.end(), each.sprite.get()) == in_use.end();
    });
}

void UserPhotos::remove(const std::vector<const Object*>& unused) {
    std::erase_if(photos_, [&](const Photo& each) {
        return std::find(unused.begin(), unused.end(), each.sprite.get()) != unused.end();
    });
}

}  // namespace tavo
