#pragma once
// Per-pixel kernels on premultiplied ARGB32 rows: the tone and gradient effects and the 5-6-5
// quantisation of render targets. Each works on a box of a buffer with a stride in pixels.
#include <cstdint>

#include "platform/render/draw_list.hpp"
#include "platform/render/geometry.hpp"

namespace tavo::render {

void apply_tone(std::uint32_t* pixels, int stride, const PixelBox& box, const Tone& tone);

// `area` in local units and `transform` from local units to buffer pixels give the rectangle
// the gradient spans; pixels outside it take the nearer end colour.
void apply_gradient(std::uint32_t* pixels, int stride, const PixelBox& box,
                    const Gradient& gradient, const Affine2D& transform, const Rectangle& area);

// The colour a 16-bit 5-6-5 buffer keeps of a pixel: its (premultiplied) red, green and blue
// rounded to 5, 6 and 5 bits and widened again, alpha opaque.
inline std::uint32_t quantise_565(std::uint32_t pixel) {
    auto narrow_widen = [](std::uint32_t value, int bits) {
        const std::uint32_t levels = (1u << bits) - 1;
        const std::uint32_t quantised = (value * levels + 127) / 255;
        return (quantised * 255 + levels / 2) / levels;
    };
    const std::uint32_t r = narrow_widen((pixel >> 16) & 0xff, 5);
    const std::uint32_t g = narrow_widen((pixel >> 8) & 0xff, 6);
    const std::uint32_t b = narrow_widen(pixel & 0xff, 5);
    return 0xff000000u | r << 16 | g << 8 | b;
}

void quantise_565(std::uint32_t* pixels, int stride, const PixelBox& box);

}  // namespace tavo::render
