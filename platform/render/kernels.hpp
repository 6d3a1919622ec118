#pragma once
// The drawing operations of the compositor, each limited to a clip box of a canvas. Canvases
// are full-size buffers; a worker draws only inside its band, so workers never share a pixel
// and every pixel comes out as if the whole canvas were drawn in one go.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/pixel_image.hpp"
#include "platform/render/draw_list.hpp"
#include "platform/render/geometry.hpp"

namespace tavo::render {

struct Canvas {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // pixels per row
    PixelBox bounds() const { return {0, 0, width, height}; }
};

// A texture region with what the compositor knows about it.
struct PictureSource {
    const PixelImage* image = nullptr;
    bool opaque = false;
    Rectangle region;  // texels
};

// The target pixels a picture drawn at `destination` (local) through `transform` touches.
PixelBox picture_area(const Affine2D& transform, const Rectangle& destination);

// `tint` is straight colour with the item's opacity already in its alpha.
void composite_picture(const Canvas& canvas, const PixelBox& clip, const PictureSource& source,
                       const Rectangle& destination, const Affine2D& transform, const Colour& tint,
                       Blend blend, const Fill& fill);

void fill_solid(const Canvas& canvas, const PixelBox& clip, const Rectangle& rectangle,
                const Affine2D& transform, const Colour& colour, Blend blend);

void stroke_line(const Canvas& canvas, const PixelBox& clip, const Line& line,
                 const Affine2D& transform, const Colour& colour, Blend blend);

void draw_glow(const Canvas& canvas, const PixelBox& clip, const Glow& glow,
               const Affine2D& transform, float opacity);

// A particle resolved to whole target pixels, with its texture pre-scaled to its size.
struct PlacedParticle {
    const PixelImage* image = nullptr;  // size x size
    int left = 0, top = 0, size = 0;
    float centre_x = 0, centre_y = 0;
    float cosine = 1, sine = 0;
    bool rotated = false;
    std::array<std::uint32_t, 4> factors{};  // a, r, g, b multipliers, 0..256
    PixelBox box() const;                    // the pixels it may touch
};

void draw_particles(const Canvas& canvas, const PixelBox& clip,
                    const std::vector<PlacedParticle>& particles, Blend blend);

void clear_box(const Canvas& canvas, const PixelBox& box, std::uint32_t pixel);

void composite_layer(const Canvas& canvas, const PixelBox& clip, const Canvas& layer, float opacity,
                     Blend blend);

}  // namespace tavo::render
