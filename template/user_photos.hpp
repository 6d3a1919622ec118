#pragma once
// The user's photos as engine objects. They outlive the preview scene (the export scene shows
// them too), so the engine keeps them: a photo lives until a later set of photos replaces it.
#include <memory>
#include <vector>

#include "platform/visuals/assets.hpp"

namespace tavo {

class Engine;

class UserPhotos {
  public:
    // The store of an engine (an engine service), made on first use.
    static UserPhotos& of(Engine& engine);

    // A picture covering the whole decoded photo, pivot at its centre, 100 pixels per unit of
    // the photo's full size (a photo decoded smaller keeps its size in the scene).
    Ref<Sprite> add(std::unique_ptr<Texture2D> texture, int logical_width);
    // The texture behind one of the photos, for raw-image slots; null for anything else.
    Texture2D* texture_of(const Object* photo) const;
    // Frees every photo not named in `in_use`; their handles read absent afterwards.
    void keep_only(const std::vector<const Object*>& in_use);
    // Frees the photos named in `unused`; their handles read absent afterwards.
    void remove(const std::vector<const Object*>& unused);
    std::size_t size() const { return photos_.size(); }

  private:
    struct Photo {
        std::unique_ptr<Texture2D> texture;
        std::unique_ptr<Sprite> sprite;
    };
    std::vector<Photo> photos_;
};

}  // namespace tavo
