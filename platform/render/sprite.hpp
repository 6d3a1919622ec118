#pragma once
// A sprite: a rectangle of a texture with a pivot and a scale from texels to scene units.
#include <string>

#include "platform/render/geometry.hpp"
#include "platform/render/texture.hpp"

namespace tavo::render {

struct Sprite {
    TextureHandle texture;
    Rectangle rectangle;             // in texels, top-left origin
    Vector2 pivot{0.5f, 0.5f};       // fraction of the rectangle, (0, 0) at its top-left
    float pixels_per_unit = 100.0f;  // texels per scene unit

    // Why the sprite cannot be drawn, or empty when it can.
    std::string problem() const {
        if (!texture || texture->empty()) {
            return "sprite has no texture";
        }
        if (rectangle.empty()) {
            return "sprite rectangle is empty";
        }
        const float slack = 1e-3f;
        if (rectangle.x < -slack || rectangle.y < -slack ||
            rectangle.x + rectangle.width > static_cast<float>(texture->width()) + slack ||
            rectangle.y + rectangle.height > static_cast<float>(texture->height()) + slack) {
            return "sprite rectangle lies outside its texture";
        }
        return {};
    }

    // The sprite's size and its placement around the pivot, in scene units.
    Rectangle bounds_in_units() const {
        const float width = rectangle.width / pixels_per_unit;
        const float height = rectangle.height / pixels_per_unit;
        return {-pivot.x * width, -pivot.y * height, width, height};
    }
};

}  // namespace tavo::render
