/*
 * Compares decoded pixels, packed as premultiplied ARGB with alpha in the top byte, with the
 * straight-alpha colours a test painted, by sampling one pixel in each quadrant and judging its
 * worst channel.
 */
#pragma once
// Checks on decoded photos shared by the image tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/core/pixel_image.hpp"
#include "tests/image/picture_fixture.hpp"

namespace tavo::test {

inline std::uint32_t premultiplied(Colour c) {
    // The added 127 rounds to the nearest value: red 200 at alpha 128 gives (25600 + 127) / 255 =
    // 100.
    const auto scale = [&](std::uint32_t v) { return (v * c.alpha + 127) / 255; };
    return (std::uint32_t{c.alpha} << 24) | (scale(c.red) << 16) | (scale(c.green) << 8) |
           scale(c.blue);
}

// Largest difference of the four channels.
inline int distance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xff) -
                                         static_cast<int>((b >> shift) & 0xff)));
    }
    return worst;
}

// Checks the colour at the centre of each quadrant.
inline void expect_quadrants(const PixelImage& image, Colour top_left, Colour top_right,
                             Colour bottom_left, Colour bottom_right, int tolerance) {
    // Quarter points lie well inside the quadrants, away from edges that lossy codecs or scaling
    // may blend: a 48 x 32 image is read at x 12 and 36, y 8 and 24.
    const int qx = image.width / 4;
    const int qy = image.height / 4;
    const struct {
        const char* where;
        int x, y;
        Colour colour;
    } spots[] = {{"top left", qx, qy, top_left},
                 {"top right", 3 * qx, qy, top_right},
                 {"bottom left", qx, 3 * qy, bottom_left},
                 {"bottom right", 3 * qx, 3 * qy, bottom_right}};
    for (const auto& spot : spots) {
        const std::uint32_t got = image.row(spot.y)[spot.x];
        EXPECT_LE(distance(got, premultiplied(spot.colour)), tolerance)
            << spot.where << ": got " << std::hex << got << ", want " << premultiplied(spot.colour);
    }
}

}  // namespace tavo::test
