#pragma once
// Picture assets as engine objects, so components hold them by handle and closing an archive
// can turn them absent.
#include <memory>
#include <string>

#include "platform/core/object.hpp"
#include "platform/render/material.hpp"
#include "platform/render/render_target.hpp"
#include "platform/render/sprite.hpp"
#include "platform/render/texture.hpp"

namespace tavo {

class Texture2D : public Object {
  public:
    explicit Texture2D(render::TextureHandle texture) : texture(std::move(texture)) {}
    render::TextureHandle texture;
    // A video's frame: drawn through its transform, never scaled ahead and kept.
    bool changes_every_frame = false;
};

class Sprite : public Object {
  public:
    explicit Sprite(render::Sprite sprite) : sprite(std::move(sprite)) {}
    render::Sprite sprite;
};

class Material : public Object {
  public:
    explicit Material(render::Material material = {}) : material(std::move(material)) {}
    render::Material material;
};

// A font the text layer knows by its family name (for example one brought by an archive).
class FontFace : public Object {
  public:
    explicit FontFace(std::string family) : family(std::move(family)) {}
    std::string family;
};

// A camera target: 16-bit 5-6-5 colour, depth as a sort key.
class RenderTexture : public Object {
  public:
    // Null (and one log line) when the size is refused.
    static std::unique_ptr<RenderTexture> create(int width, int height, int depth_bits);
    int width() const { return target->width(); }
    int height() const { return target->height(); }
    std::shared_ptr<render::RenderTarget> target;

  private:
    explicit RenderTexture(std::shared_ptr<render::RenderTarget> target)
        : target(std::move(target)) {}
};

}  // namespace tavo
