#include "platform/render/lay_over.hpp"

#include <gtest/gtest.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "tests/render/render_fixtures.hpp"

namespace tavo::render {
namespace {

using namespace testing;

// A premultiplied picture whose groups of eight are by turns transparent, opaque and mixed, so
// that every way through the kernel is taken; a few stray transparent pixels carry colour.
std::vector<std::uint32_t> mixed_pixels(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::size_t group = (i / 8) % 4;
        std::uint32_t a = group == 0 ? 0 : group == 1 ? 255 : random() % 256;
        auto channel = [&] { return a == 0 ? 0 : random() % (a + 1); };
        std::uint32_t pixel = a << 24 | channel() << 16 | channel() << 8 | channel();
        if (a == 0 && random() % 5 == 0) {
            pixel = random() & 0x00ffffffu;  // added light: colour without alpha
        }
        pixels[i] = pixel;
    }
    return pixels;
}

// What pixman's OVER through a solid mask of `coverage` gives.
void pixman_over(std::vector<std::uint32_t>& target, int target_width, const PixelBox& area,
                 std::vector<std::uint32_t>& source, int source_width, int coverage) {
    pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, source_width,
                                                    static_cast<int>(source.size()) / source_width,
                                                    source.data(), source_width * 4);
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, target_width,
                                                  static_cast<int>(target.size()) / target_width,
                                                  target.data(), target_width * 4);
    const pixman_color_t colour{0, 0, 0, static_cast<std::uint16_t>(coverage * 257)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&colour);
    pixman_image_composite32(PIXMAN_OP_OVER, from, coverage == 255 ? nullptr : mask, to, 0, 0, 0, 0,
                             area.left, area.top, area.width(), area.height());
    pixman_image_unref(mask);
    pixman_image_unref(to);
    pixman_image_unref(from);
}

TEST(LayOver, MatchesPixmanToTheBit) {
    struct Case {
        int width, height, coverage;
        PixelBox area;
    };
    const Case cases[] = {
        {37, 5, 255, {0, 0, 37, 5}},   // groups of eight and a tail of five
        {37, 5, 153, {3, 1, 36, 4}},   // through a coverage, offset in the target
        {1, 1, 255, {0, 0, 1, 1}},     // a single pixel
        {16, 3, 1, {0, 0, 16, 3}},     // the faintest coverage
        {64, 2, 254, {10, 0, 60, 2}},  // groups that start off the source's own grid
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.width * 1000 + each.coverage);
        const int target_width = each.width + 5;
        std::vector<std::uint32_t> source = mixed_pixels(each.width, each.height, 7);
        std::vector<std::uint32_t> target = mixed_pixels(target_width, each.height, 11);
        for (std::uint32_t& pixel : target) {
            pixel |= 0xff000000u;
        }
        std::vector<std::uint32_t> expected = target;
        pixman_over(expected, target_width, each.area, source, each.width, each.coverage);
        const Canvas canvas{target.data(), target_width, each.height, target_width};
        // The area's first pixel takes the source's first.
        lay_over(canvas, each.area, source.data(), static_cast<std::size_t>(each.width),
                 each.coverage);
        for (std::size_t i = 0; i < target.size(); ++i) {
            ASSERT_EQ(hex(target[i]), hex(expected[i])) << "pixel " << i;
        }
    }
}

TEST(LayOver, NoCoverageOrNoAreaLeavesTheCanvas) {
    std::vector<std::uint32_t> source(16, 0xff123456u), target(16, black);
    const Canvas canvas{target.data(), 4, 4, 4};
    lay_over(canvas, {0, 0, 4, 4}, source.data(), 4, 0);
    lay_over(canvas, {2, 2, 2, 4}, source.data(), 4, 255);
    EXPECT_EQ(target, std::vector<std::uint32_t>(16, black));
}

}  // namespace
}  // namespace tavo::render
