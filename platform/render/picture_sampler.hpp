#pragma once
// Drawing a picture in one pass over its target pixels: each pixel centre is mapped back into
// a block of texels and sampled (bilinear, or the texel itself for a whole-pixel shift), the
// sample is multiplied by a tint, and the result is blended onto the canvas. No scratch
// pixels and no shared state: bands of one canvas may be drawn at the same time.
#include <pixman.h>

#include <cstdint>

#include "platform/render/draw_list.hpp"
#include "platform/render/geometry.hpp"
#include "platform/render/kernels.hpp"

namespace tavo::render {

// Premultiplied ARGB32 texels, a window into a larger image.
struct TexelBlock {
    const std::uint32_t* pixels = nullptr;  // the top-left texel
    int width = 0;
    int height = 0;
    int stride = 0;       // pixels per row
    bool opaque = false;  // alpha is taken as 255
};

// The largest block side the sampler takes: positions are 16.16 fixed point.
inline constexpr int sampler_maximum_side = 16384;

// The inverse of `to_target` (target pixels back to texels) in pixman's 16.16 fixed point;
// false when it has no inverse or does not fit.
bool fixed_inverse(const Affine2D& to_target, pixman_transform_t& inverse);

// Block texels to target pixels with no scaling or turn and a whole-pixel offset: the picture
// is drawn as a plain copy of its texels.
bool whole_pixel_shift(const Affine2D& to_target);

// The ways the sampler may take, for checking one against another: the row loops built for
// the x86-64 baseline even where the processor runs AVX2, and for pictures scaled up two times
// or more along an axis, each texel row blended across once for all the target rows it serves.
struct SamplerWays {
    bool baseline = false;
    bool rows_across_once = true;
};

// Draws `block`, placed on the canvas by `to_target` (texel units to target pixels), over the
// pixels of `area`, which must lie inside the canvas. A pixel centre (x + 0.5, y + 0.5) maps
// back into the block and the four nearest texel centres are blended; beyond the block's edges
// the edge texels repeat (`clamp_edges`) or nothing shows. Colours are multiplied by the
// tint's, everything by its alpha; `Blend::Alpha` lays the result over the canvas,
// `Blend::Additive` adds it, each channel stopping at 255. Returns false, drawing nothing,
// when the map cannot be inverted or the block is larger than the sampler takes.
bool sample_picture(const Canvas& canvas, const PixelBox& area, const TexelBlock& block,
                    const Affine2D& to_target, bool clamp_edges, const Colour& tint, Blend blend,
                    const SamplerWays& ways = {});

}  // namespace tavo::render
