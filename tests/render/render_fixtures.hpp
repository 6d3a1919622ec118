/*
 * Builds small textures and images with known pixels, and takes pixels apart so that tests can
 * compare and print them. Pixels are 32-bit words with alpha in the top byte, then red, green and
 * blue, the colours premultiplied. The texture makers fill a PixelImage and move it into a
 * Texture, while the comparing helpers all read single bytes through `channel`.
 */
#pragma once
// Small pictures and pixel helpers shared by the renderer's tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/pixel_image.hpp"
#include "platform/render/draw_list.hpp"
#include "platform/render/log.hpp"
#include "platform/render/texture.hpp"

namespace tavo::render::testing {

constexpr std::uint32_t black = 0xff000000u;
constexpr std::uint32_t red = 0xffff0000u;
constexpr std::uint32_t green = 0xff00ff00u;
constexpr std::uint32_t blue = 0xff0000ffu;
constexpr std::uint32_t white = 0xffffffffu;

// The pixel is stored as given, so a see-through one must come premultiplied: 0x80800000 is red at
// half alpha.
inline TextureHandle solid_texture(int width, int height, std::uint32_t pixel) {
    PixelImage image(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), pixel);
    return Texture::from_image(std::move(image));
}

// Four quadrants of distinct colours: top-left red, top-right green, bottom-left blue,
// bottom-right white; shows turns and flips.
inline TextureHandle quadrant_texture(int size) {
    PixelImage image(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // For an odd size the right and bottom parts are one pixel larger.
            const bool right = x >= size / 2, bottom = y >= size / 2;
            image.row(y)[x] = bottom ? (right ? white : blue) : (right ? green : red);
        }
    }
    return Texture::from_image(std::move(image));
}

// A soft round dot, transparent at its corners, as particle textures are.
inline TextureHandle dot_texture(int size) {
    PixelImage image(size, size);
    const float half = size / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Measured from pixel centres. At size 4 the corner has dx and dy of -0.75, so d is
            // below 0 and alpha 0; pixel 1,1 has d 0.875 and alpha 223.
            const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
            const float d = 1 - (dx * dx + dy * dy);
            const auto a = static_cast<std::uint32_t>(d > 0 ? d * 255 : 0);
            image.row(y)[x] = a << 24 | a << 16 | a << 8 | a;
        }
    }
    return Texture::from_image(std::move(image));
}

inline PixelImage filled_image(int width, int height, std::uint32_t pixel) {
    PixelImage image(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), pixel);
    return image;
}

// Returned as a signed int, so callers can subtract two channels and take the absolute value.
inline int channel(std::uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xff);
}
inline int alpha_of(std::uint32_t p) {
    return channel(p, 24);
}
inline int red_of(std::uint32_t p) {
    return channel(p, 16);
}
inline int green_of(std::uint32_t p) {
    return channel(p, 8);
}
inline int blue_of(std::uint32_t p) {
    return channel(p, 0);
}

inline std::string hex(std::uint32_t pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", pixel);
    return text;
}

// Every channel within `tolerance`.
inline bool near_pixel(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(channel(a, shift) - channel(b, shift)) > tolerance) {
            return false;
        }
    }
    return true;
}

// The callback holds a pointer to this object, which must stay in place and outlive whatever logs
// through it.
struct LogLines {
    std::vector<std::string> lines;
    LogCallback callback() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

}  // namespace tavo::render::testing
