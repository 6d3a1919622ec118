/*
 * Tests operations that change 32-bit premultiplied ARGB pixels in place: toning, gradients,
 * lighting and reduction to 5-6-5. Tables of cases feed parameterised tests, which compare the
 * outcome with worked-out values. Plain tests cover what a table can't show: that pixels outside
 * the box stay as they were, that a transform carries gradients and lights along, and that whole
 * rows come out as their pixels do alone. Boxes run from left and top up to, but not including,
 * right and bottom.
 */
#include "platform/render/effects.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tests/render/render_fixtures.hpp"

namespace tavo::render {
namespace {

using namespace testing;

// --- tone --------------------------------------------------------------------------------------

struct ToneCase {
    std::string name;
    // GoogleTest finds this by argument lookup and prints the name for a failing case instead of
    // the raw bytes of the struct.
    friend void PrintTo(const ToneCase& c, std::ostream* out) { *out << c.name; }
    Tone tone;
    std::uint32_t input;
    std::uint32_t expected;
};

class Toning : public ::testing::TestWithParam<ToneCase> {};

TEST_P(Toning, TurnsColoursByLevel) {
    const ToneCase& c = GetParam();
    std::uint32_t pixel = c.input;
    apply_tone(&pixel, 1, PixelBox{0, 0, 1, 1}, c.tone);
    EXPECT_TRUE(near_pixel(pixel, c.expected, 1)) << hex(pixel) << " wanted " << hex(c.expected);
}

// At level 0.5 each channel goes half way to the luma: 200, 100 and 50 move towards 124 and give
// 162, 112 and 87, or 0xa27057. Negative subtracts from alpha, not from 255, so 0x80800000 turns
// into 0x80008080 and no channel exceeds its alpha. Sepia of white stops at 255 in red and green.
INSTANTIATE_TEST_SUITE_P(
    Effects, Toning,
    ::testing::Values(
        // Luma 0.299 R + 0.587 G + 0.114 B of (200, 100, 50) is 124.
        ToneCase{"grayscale_level_one", {ToneMode::Grayscale, 1}, 0xffc86432u, 0xff7c7c7cu},
        ToneCase{"grayscale_level_zero_keeps", {ToneMode::Grayscale, 0}, 0xffc86432u, 0xffc86432u},
        ToneCase{"grayscale_half_way", {ToneMode::Grayscale, 0.5f}, 0xffc86432u, 0xffa27057u},
        ToneCase{"grayscale_keeps_premultiplied_alpha",
                 {ToneMode::Grayscale, 1},
                 0x80800000u,
                 0x80262626u},
        ToneCase{"negative", {ToneMode::Negative, 1}, 0xffc86432u, 0xff379bcdu},
        ToneCase{"negative_of_half_transparent_stays_within_alpha",
                 {ToneMode::Negative, 1},
                 0x80800000u,
                 0x80008080u},
        ToneCase{"sepia_of_white_is_warm", {ToneMode::Sepia, 1}, 0xffffffffu, 0xfffffff0u},
        ToneCase{"sepia_of_gray", {ToneMode::Sepia, 1}, 0xff808080u, 0xffad9a78u},
        ToneCase{"level_above_one_is_one", {ToneMode::Grayscale, 3}, 0xffc86432u, 0xff7c7c7cu},
        ToneCase{"transparent_stays_transparent", {ToneMode::Negative, 1}, 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST(Toning, StaysInsideItsBox) {
    PixelImage image = filled_image(4, 4, 0xffc86432u);
    apply_tone(image.pixels.data(), 4, PixelBox{1, 1, 3, 3}, Tone{ToneMode::Negative, 1});
    EXPECT_EQ(image.row(0)[0], 0xffc86432u);
    EXPECT_EQ(image.row(3)[3], 0xffc86432u);
    EXPECT_EQ(image.row(1)[3], 0xffc86432u);
    EXPECT_EQ(image.row(1)[1], 0xff379bcdu);
    EXPECT_EQ(image.row(2)[2], 0xff379bcdu);
}

// A row toned eight pixels at a time gives what each pixel gives alone, whether its group is
// transparent, holds one coloured pixel among clear ones, or is all colour.
TEST(Toning, GroupsOfEightMatchSinglePixels) {
    PixelImage image(24, 1);
    // Column 13 falls in the second group, columns 8 to 15, and leaves the other seven clear;
    // columns 0 to 7 stay untouched.
    image.row(0)[13] = 0xffc86432u;
    for (int x = 16; x < 24; ++x) {
        // Red runs from 80 to 115, and green and blue are 32 and 16, all within the alpha of 128,
        // so the pixels are valid premultiplied colour.
        image.row(0)[x] = 0x80000000u | static_cast<std::uint32_t>(x * 5) << 16 | 0x2010u;
    }
    for (const ToneMode mode : {ToneMode::Grayscale, ToneMode::Sepia, ToneMode::Negative}) {
        PixelImage toned = image;
        apply_tone(toned.pixels.data(), 24, PixelBox{0, 0, 24, 1}, Tone{mode, 0.8f});
        for (int x = 0; x < 24; ++x) {
            std::uint32_t alone = image.row(0)[x];
            apply_tone(&alone, 1, PixelBox{0, 0, 1, 1}, Tone{mode, 0.8f});
            EXPECT_EQ(hex(toned.row(0)[x]), hex(alone)) << x;
        }
    }
}

// --- gradient ------------------------------------------------------------------------------

struct GradientCase {
    std::string name;
    friend void PrintTo(const GradientCase& c, std::ostream* out) { *out << c.name; }
    Gradient gradient;
    std::vector<std::pair<int, int>> first;   // pixels that take the first colour (red)
    std::vector<std::pair<int, int>> second;  // pixels that take the second colour (blue)
};

class Gradients : public ::testing::TestWithParam<GradientCase> {};

TEST_P(Gradients, RunTheirDirection) {
    const GradientCase& c = GetParam();
    // White makes the product equal to the gradient's own colour, so the checks below read the
    // gradient directly.
    PixelImage image = filled_image(100, 100, white);
    apply_gradient(image.pixels.data(), 100, PixelBox{0, 0, 100, 100}, c.gradient, Affine2D{},
                   Rectangle{0, 0, 100, 100});
    for (const auto& [x, y] : c.first) {
        const std::uint32_t p = image.row(y)[x];
        // Blue below 20 means less than about 8% of the way along (20 / 255). Pixel (1, 99),
        // centred 1.5 pixels from the left edge of 100, is at 1.5%.
        EXPECT_TRUE(red_of(p) > 235 && blue_of(p) < 20) << x << "," << y << " " << hex(p);
    }
    for (const auto& [x, y] : c.second) {
        const std::uint32_t p = image.row(y)[x];
        EXPECT_TRUE(blue_of(p) > 235 && red_of(p) < 20) << x << "," << y << " " << hex(p);
    }
}

Gradient red_to_blue(float rotation, float offset = 0, Vector2 offset_2d = {}) {
    return Gradient{Colour{1, 0, 0, 1}, Colour{0, 0, 1, 1}, offset, offset_2d, rotation};
}

// An offset of 0.5 starts the ramp at the middle: pixel 50 is then near 0, and pixel 10 lies
// before the start, where the first colour holds. An offset of -0.5 ends the ramp there, so pixels
// 50 and 90 take the second colour. With a rotation of 90, the y part of the two-dimensional
// offset moves the start down to row 50.
INSTANTIATE_TEST_SUITE_P(
    Effects, Gradients,
    ::testing::Values(
        GradientCase{
            "rotation_0_left_to_right", red_to_blue(0), {{0, 0}, {1, 99}}, {{99, 0}, {98, 99}}},
        GradientCase{
            "rotation_90_top_to_bottom", red_to_blue(90), {{0, 0}, {99, 1}}, {{0, 99}, {99, 98}}},
        GradientCase{"rotation_180_right_to_left", red_to_blue(180), {{99, 50}}, {{0, 50}}},
        GradientCase{"rotation_45_corner_to_corner", red_to_blue(45), {{0, 0}}, {{99, 99}}},
        GradientCase{"offset_forward", red_to_blue(0, 0.5f), {{50, 50}, {10, 10}}, {}},
        GradientCase{"offset_backward", red_to_blue(0, -0.5f), {}, {{50, 50}, {90, 10}}},
        GradientCase{
            "offset_2d_moves_the_centre", red_to_blue(90, 0, {0, 0.5f}), {{50, 50}, {50, 0}}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(Gradients, TurningTheAreaTurnsTheGradient) {
    // The same gradient on an area turned a quarter round runs top to bottom.
    PixelImage image = filled_image(100, 100, white);
    // Read from the right: move the centre to the origin, turn, move back. A turn about the origin
    // alone would carry the area off the image.
    const Affine2D turned = Affine2D::translation(50, 50) * Affine2D::rotation_degrees(90) *
                            Affine2D::translation(-50, -50);
    apply_gradient(image.pixels.data(), 100, PixelBox{0, 0, 100, 100}, red_to_blue(0), turned,
                   Rectangle{0, 0, 100, 100});
    EXPECT_GT(red_of(image.row(0)[50]), 235);
    EXPECT_GT(blue_of(image.row(99)[50]), 235);
    EXPECT_EQ(image.row(50)[0], image.row(50)[99]);
}

TEST(Gradients, MultiplyPremultipliedPixelsKeepingThemValid) {
    // Half-transparent white under an opaque red-to-half-transparent-green gradient.
    PixelImage image = filled_image(2, 1, 0x80808080u);
    Gradient gradient{Colour{1, 0, 0, 1}, Colour{0, 1, 0, 0.5f}};
    apply_gradient(image.pixels.data(), 2, PixelBox{0, 0, 2, 1}, gradient, Affine2D{},
                   Rectangle{0, 0, 2, 1});
    for (std::uint32_t p : image.pixels) {
        EXPECT_LE(red_of(p), alpha_of(p));
        EXPECT_LE(green_of(p), alpha_of(p));
    }
    EXPECT_GT(red_of(image.pixels[0]), green_of(image.pixels[0]));
    EXPECT_LT(alpha_of(image.pixels[1]), alpha_of(image.pixels[0]));
}

// A box of odd width, starting at an odd column, takes the gradient eight pixels at a time and
// the rest one by one; each pixel must come out as when it is the whole box, for a gradient
// turned and offset across the box, whether its group is clear, holds one pixel or is full.
TEST(Gradients, GroupsOfEightMatchSinglePixels) {
    PixelImage image(40, 3);
    // Row 0 is clear but for column 9, in the box's first group of columns 3 to 10; rows 1 and 2
    // are coloured throughout, row 1 half transparent and row 2 opaque.
    image.row(0)[9] = 0xffc86432u;
    for (int x = 0; x < 40; ++x) {
        image.row(1)[x] = 0x80000000u | static_cast<std::uint32_t>(x * 3) << 16 | 0x4020u;
        image.row(2)[x] = 0xff000000u | static_cast<std::uint32_t>(x * 6) << 8 | 0xc8u;
    }
    const Gradient gradient{Colour{0.1f, 0.9f, 1, 1}, Colour{1, 0.1f, 0.8f, 0.6f}, 0.2f,
                            Vector2{0.1f, -0.3f}, 33};
    const Affine2D turned = Affine2D::rotation_degrees(7);
    const Rectangle area{2, -1, 31, 5};
    // Columns 3 to 33 are 31 pixels: three groups of eight and seven left over.
    const PixelBox box{3, 0, 34, 3};
    PixelImage rows = image;
    apply_gradient(rows.pixels.data(), 40, box, gradient, turned, area);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 40; ++x) {
            PixelImage alone = image;
            // Area and transform stay the same while the box shrinks to one pixel, because the
            // gradient is placed by the area and the box only limits which pixels are written.
            apply_gradient(alone.pixels.data(), 40, PixelBox{x, y, x + 1, y + 1}, gradient, turned,
                           area);
            // The box spans all three rows, so the column alone decides. Outside it the untouched
            // image is expected, which catches a group that writes past either end.
            const bool inside = x >= box.left && x < box.right;
            const std::uint32_t expected = inside ? alone.row(y)[x] : image.row(y)[x];
            EXPECT_EQ(hex(rows.row(y)[x]), hex(expected)) << x << "," << y;
        }
    }
}

// --- lighting of lit materials --------------------------------------------------------------

struct LightingCase {
    std::string name;
    Lighting lighting;
    std::uint32_t expected;  // of 0xffc86432 (200, 100, 50) at (0.5, 0.5)
    friend void PrintTo(const LightingCase& c, std::ostream* out) { *out << c.name; }
};

class Lit : public ::testing::TestWithParam<LightingCase> {};

TEST_P(Lit, MultipliesByAmbientAndLights) {
    std::uint32_t pixel = 0xffc86432u;
    apply_lighting(&pixel, 1, PixelBox{0, 0, 1, 1}, GetParam().lighting, Affine2D{});
    EXPECT_TRUE(near_pixel(pixel, GetParam().expected, 1)) << hex(pixel);
}

// At half the radius the factor 0.5625 turns 200, 100 and 50 into 113, 56 and 28, or 0x71381c. The
// light 40 pixels away has strength 5 but radius 10, so only the ambient half remains. Strength 3
// would give 600, 300 and 150; the first two stop at the alpha of 255.
INSTANTIATE_TEST_SUITE_P(
    Effects, Lit,
    ::testing::Values(
        LightingCase{"ambient_only", {Colour{0.5f, 0.5f, 0.5f, 1}, {}}, 0xff643219u},
        LightingCase{"dark_without_light", {Colour{0, 0, 0, 1}, {}}, 0xff000000u},
        LightingCase{"white_light_at_its_centre",
                     {Colour{0, 0, 0, 1}, {{{0.5f, 0.5f}, 10, Colour{1, 1, 1, 1}, 1}}},
                     0xffc86432u},
        LightingCase{"red_light_keeps_red",
                     {Colour{0, 0, 0, 1}, {{{0.5f, 0.5f}, 10, Colour{1, 0, 0, 1}, 1}}},
                     0xffc80000u},
        LightingCase{"half_the_radius_away",  // (1 - 0.5^2)^2 = 0.5625
                     {Colour{0, 0, 0, 1}, {{{5.5f, 0.5f}, 10, Colour{1, 1, 1, 1}, 1}}},
                     0xff71381cu},
        LightingCase{"beyond_the_radius_ambient",
                     {Colour{0.5f, 0.5f, 0.5f, 1}, {{{40.5f, 0.5f}, 10, Colour{1, 1, 1, 1}, 5}}},
                     0xff643219u},
        LightingCase{"bright_light_stops_at_alpha",
                     {Colour{0, 0, 0, 1}, {{{0.5f, 0.5f}, 10, Colour{1, 1, 1, 1}, 3}}},
                     0xffffff96u}),
    [](const auto& info) { return info.param.name; });

TEST(Lit, LightFollowsTheItemTransform) {
    // A light at local (0, 0) drawn through a shift of (3, 0) lights pixel 3, not pixel 0.
    PixelImage image = filled_image(8, 1, white);
    // Local (0.5, 0.5) lands on (3.5, 0.5), the centre of pixel 3. Pixels 0 and 7 are 3 and 4
    // away, beyond the radius of 1.5, so black ambient leaves them black.
    Lighting lighting{Colour{0, 0, 0, 1}, {{{0.5f, 0.5f}, 1.5f, Colour{1, 1, 1, 1}, 1}}};
    apply_lighting(image.pixels.data(), 8, PixelBox{0, 0, 8, 1}, lighting,
                   Affine2D::translation(3, 0));
    EXPECT_EQ(image.row(0)[3], white);
    EXPECT_EQ(image.row(0)[0], black);
    EXPECT_EQ(image.row(0)[7], black);
}

// --- 5-6-5 quantisation ----------------------------------------------------------------------

struct QuantiseCase {
    std::uint32_t input;
    std::uint32_t expected;
    friend void PrintTo(const QuantiseCase& c, std::ostream* out) { *out << hex(c.input); }
};

class Quantise565 : public ::testing::TestWithParam<QuantiseCase> {};

TEST_P(Quantise565, KeepsWhatSixteenBitsHold) {
    EXPECT_EQ(hex(quantise_565(GetParam().input)), hex(GetParam().expected));
}

// Each channel is rounded to its nearest step and spread back over 0 to 255. For green 0x34, 52 *
// 63 / 255 is about 12.8, so step 13, which comes back as 52. In the last case alpha is dropped
// without dividing the colour by it: red 128 becomes step 16 of 31 and returns as 132, or 0x84.
INSTANTIATE_TEST_SUITE_P(
    Effects, Quantise565,
    ::testing::Values(QuantiseCase{0xff123456u, 0xff103452u},  // 2/31, 13/63, 10/31
                      QuantiseCase{0xffffffffu, 0xffffffffu},
                      QuantiseCase{0xff000000u, 0xff000000u},
                      QuantiseCase{0xff040204u, 0xff000000u},    // below half a step: black
                      QuantiseCase{0xff050305u, 0xff080408u},    // above half a step: one step
                      QuantiseCase{0x00000000u, 0xff000000u},    // no alpha in 5-6-5: opaque
                      QuantiseCase{0x80804020u, 0xff844121u}));  // premultiplied colour kept

TEST(Quantise565Levels, HasThirtyTwoAndSixtyFourStablesLevels) {
    std::set<std::uint32_t> reds, greens;
    for (std::uint32_t v = 0; v < 256; ++v) {
        const std::uint32_t q = quantise_565(0xff000000u | v << 16 | v << 8 | v);
        reds.insert(red_of(q));
        greens.insert(green_of(q));
        // Results must be fixed points, so that a picture quantised again doesn't drift.
        EXPECT_EQ(quantise_565(q), q) << "quantising twice changes " << v;
        // Rounding moves a value by half a step at most: steps are 255 / 31, about 8.2, for red
        // and 255 / 63, about 4.0, for green, hence 4 and 2.
        EXPECT_LE(std::abs(red_of(q) - static_cast<int>(v)), 4);
        EXPECT_LE(std::abs(green_of(q) - static_cast<int>(v)), 2);
        EXPECT_EQ(red_of(q), blue_of(q));
    }
    EXPECT_EQ(reds.size(), 32u);
    EXPECT_EQ(greens.size(), 64u);
}

TEST(Quantise565Levels, BufferVersionMatchesPixelVersionInsideItsBox) {
    // Every value of every channel, one per column; rows 0 and 5 lie outside the box.
    PixelImage image(256, 6);
    for (std::uint32_t v = 0; v < 256; ++v) {
        // Halving v keeps the gray at 127 or less, within the alpha of 128, and multiplying by
        // 0x010101 copies a value into all three channels. Row 4 must also come out opaque, as the
        // single-pixel version makes it.
        const std::uint32_t patterns[6] = {0xff000000u | v << 16,
                                           0xff000000u | v << 16,
                                           0xff000000u | v << 8,
                                           0xff000000u | v,
                                           0x80000000u | (v / 2) * 0x010101u,
                                           0xff000000u | v * 0x010101u};
        for (int y = 0; y < 6; ++y) {
            image.row(y)[v] = patterns[y];
        }
    }
    const PixelImage original = image;
    quantise_565(image.pixels.data(), 256, PixelBox{0, 1, 256, 5});
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 256; ++x) {
            const std::uint32_t before = original.row(y)[x];
            ASSERT_EQ(hex(image.row(y)[x]), hex((y >= 1 && y < 5) ? quantise_565(before) : before))
                << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace tavo::render
