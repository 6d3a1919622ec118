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

// `transform` takes the lights' local units to buffer pixels.
void apply_lighting(std::uint32_t* pixels, int stride, const PixelBox& box,
                    const Lighting& lighting, const Affine2D& transform);

// The colour a 16-bit 5-6-5 buffer keeps of a pixel: its (premultiplied) red, green and blue
// rounded to the nearest of 32, 64 and 32 levels, widened back by repeating the top bits (as
// 5-6-5 pictures are read), alpha opaque.
inline std::uint32_t quantise_565(std::uint32_t pixel) {
    auto narrow = [](std::uint32_t value, std::uint32_t levels) {
        return (value * levels + 127) / 255;
    };
    const std::uint32_t r = narrow((pixel >> 16) & 0xff, 31);
    const std::uint32_t g = narrow((pixel >> 8) & 0xff, 63);
    const std::uint32_t b = narrow(pixel & 0xff, 31);
    return 0xff000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 |
           ((b << 3) | (b >> 2));
}

void quantise_565(std::uint32_t* pixels, int stride, const PixelBox& box);

}  // namespace tavo::render
