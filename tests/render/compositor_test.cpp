/*
 * Renders small draw lists into frames held in memory and compares pixels read back from them with
 * values worked out by hand. The usual path is to fill a DrawList, often with a clear colour that
 * shows where nothing was drawn, render it through a Compositor into a PixelImage and look at
 * chosen points. The parameterised suites keep one test body and let each case supply a fill, a
 * blend or a lambda that adds or alters an item. Other tests compare whole frames drawn in two
 * ways, or count the scalings and log lines that the compositor reports.
 */
#include "platform/render/compositor.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "tests/render/render_fixtures.hpp"

namespace tavo::render {
namespace {

using namespace testing;

// A pixel by column and row; images are indexed the other way round, as row(y)[x].
struct Point {
    int x, y;
};

// --- pictures land where they are asked to ---------------------------------------------------

struct PlacementCase {
    // Used as the suffix of the generated test name, so it must be unique within the suite and
    // hold only letters, digits and underscores, which GoogleTest demands.
    std::string name;
    // GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it
    // the report would show the raw bytes of the struct.
    friend void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }
    std::function<void(DrawList&)> add;
    std::vector<Point> drawn;      // must show `colour`
    std::vector<Point> untouched;  // must stay black
    // Written as 0xAARRGGBB, the layout of the frame's own pixels.
    std::uint32_t colour;
};

class PicturePlacement : public ::testing::TestWithParam<PlacementCase> {};

// Drawn points may differ by 2, which leaves room for rounding in scaling and tinting. Untouched
// points must be exactly black, so that even a faint spill over the rectangle's edge fails.
TEST_P(PicturePlacement, CoversExactlyItsRectangle) {
    const PlacementCase& c = GetParam();
    DrawList list;
    // A list without a clear draws over what the frame already holds, so the opaque black that the
    // untouched points are compared with has to come from here.
    list.clear = Colour{0, 0, 0, 1};
    c.add(list);
    PixelImage frame(100, 80);
    Compositor compositor({}, 2);
    compositor.render(list, frame);
    for (const Point& p : c.drawn) {
        EXPECT_TRUE(near_pixel(frame.row(p.y)[p.x], c.colour, 2))
            << "at " << p.x << "," << p.y << ": " << hex(frame.row(p.y)[p.x]);
    }
    for (const Point& p : c.untouched) {
        EXPECT_EQ(frame.row(p.y)[p.x], black) << "at " << p.x << "," << p.y;
    }
}

// The corner pixels of {20, 30, 40, 20}, given as x, y, width and height. The far edges are
// exclusive: 20 + 40 = 60, so column 59 is the last one inside, and 30 + 20 = 50 makes row 49 the
// last.
const std::vector<Point> rectangle_inside = {{20, 30}, {59, 30}, {20, 49}, {59, 49}, {40, 40}};
// One pixel past each side of the same rectangle, left, right, above and below, and the frame's
// corner far from it.
const std::vector<Point> rectangle_outside = {{19, 30}, {60, 30}, {20, 29}, {20, 50}, {0, 0}};

// The cases but the last reach the same rectangle by different routes, so they share the two point
// lists. The half turn needs its own points because its texture has four colours: the centre of
// pixel (55, 47) turns back about (40, 40) to (24.5, 32.5), which lies in the texture's red
// top-left quarter.
INSTANTIATE_TEST_SUITE_P(
    Compositor, PicturePlacement,
    ::testing::Values(
        PlacementCase{"scaled_once",
                      [](DrawList& list) {
                          // The 10 x 10 texture is stretched to four times its width and twice its
                          // height. scale_once keeps its default here, and the next case turns it
                          // off.
                          list.add(Picture{solid_texture(10, 10, red), {}, {20, 30, 40, 20}});
                      },
                      rectangle_inside, rectangle_outside, red},
        PlacementCase{"scaled_every_frame",
                      [](DrawList& list) {
                          Picture picture{solid_texture(10, 10, red), {}, {20, 30, 40, 20}};
                          // With this off no scaled copy is made, as the scaling counter in
                          // ScalesPicturesOncePerDrawnSize shows, so the same edges must come out
                          // of drawing through the transform.
                          picture.scale_once = false;
                          list.add(picture);
                      },
                      rectangle_inside, rectangle_outside, red},
        PlacementCase{"moved_by_transform_one_to_one",
                      [](DrawList& list) {
                          // The texture already has the destination's size, so the move by whole
                          // pixels is the only thing that places it.
                          list.add(Picture{solid_texture(40, 20, red), {}, {0, 0, 40, 20}},
                                   Affine2D::translation(20, 30));
                      },
                      rectangle_inside, rectangle_outside, red},
        PlacementCase{"sprite_rectangle_of_atlas",
                      [](DrawList& list) {
                          // Only the green quarter of the atlas is asked for.
                          list.add(Picture{quadrant_texture(8), {4, 0, 4, 4}, {20, 30, 40, 20}});
                      },
                      rectangle_inside, rectangle_outside, green},
        PlacementCase{
            "tinted_white_texture",
            [](DrawList& list) {
                // The tint multiplies the texel channel by channel: white times (0, 0, 1, 1)
                // leaves pure blue.
                list.add(
                    Picture{solid_texture(4, 4, white), {}, {20, 30, 40, 20}, Colour{0, 0, 1, 1}});
            },
            rectangle_inside, rectangle_outside, blue},
        PlacementCase{"clipped",
                      [](DrawList& list) {
                          // The picture covers the whole frame and the clip alone cuts it down. A
                          // PixelBox holds left, top, right and bottom, unlike the x, y, width and
                          // height of a rectangle, so {20, 30, 60, 50} is the same area as {20,
                          // 30, 40, 20}.
                          list.add(Picture{solid_texture(4, 4, red), {}, {0, 0, 100, 80}}).clip =
                              PixelBox{20, 30, 60, 50};
                      },
                      rectangle_inside, rectangle_outside, red},
        PlacementCase{"turned_half_way_round",
                      [](DrawList& list) {
                          // Turned 180 degrees about the rectangle's centre (40, 40).
                          list.add(Picture{quadrant_texture(8), {}, {20, 30, 40, 20}},
                                   Affine2D::translation(40, 40) * Affine2D::rotation_degrees(180) *
                                       Affine2D::translation(-40, -40));
                      },
                      {{55, 47}},
                      {{10, 40}, {70, 40}},
                      red}),
    [](const auto& info) { return info.param.name; });

// --- fills show the part asked for ----------------------------------------------------------

struct FillCase {
    std::string name;
    friend void PrintTo(const FillCase& c, std::ostream* out) { *out << c.name; }
    // Method, origin, amount from 0 to 1 and, for the radial methods, whether it runs clockwise.
    // What the origin means depends on the method: 0 is left for Horizontal but bottom for
    // Vertical and Radial360.
    Fill fill;
    std::vector<Point> drawn;
    // Points that the fill must leave out; they keep the black of the list's clear colour.
    std::vector<Point> clear;
};

class Fills : public ::testing::TestWithParam<FillCase> {};

// The picture covers the whole 40 x 40 frame, so a black pixel can only come from the fill. Both
// kinds of point are compared exactly, which means the points must stay off the slanted edges of
// radial fills, where a pixel may be partly covered.
TEST_P(Fills, ShowOnlyTheirPart) {
    const FillCase& c = GetParam();
    DrawList list;
    list.clear = Colour{0, 0, 0, 1};
    // One flat colour, so that the result doesn't depend on where in the texture a pixel is
    // sampled.
    Picture picture{solid_texture(8, 8, red), {}, {0, 0, 40, 40}};
    picture.fill = c.fill;
    list.add(picture);
    PixelImage frame(40, 40);
    Compositor compositor({}, 1);
    compositor.render(list, frame);
    for (const Point& p : c.drawn) {
        EXPECT_EQ(frame.row(p.y)[p.x], red) << "at " << p.x << "," << p.y;
    }
    for (const Point& p : c.clear) {
        EXPECT_EQ(frame.row(p.y)[p.x], black) << "at " << p.x << "," << p.y;
    }
}

// Straight fills are probed on both sides of their edge: half of 40 columns is 20, so from the
// left column 19 is red and column 20 black. Rows count downwards, so a quarter from the bottom is
// rows 30 to 39. A Radial360 quarter from the top fills the top-right quadrant clockwise and the
// top-left one counter-clockwise. Radial90 turns about a corner: half of its right angle splits
// the square along the diagonal from the bottom left, with (3, 5) above it and (30, 30) below.
INSTANTIATE_TEST_SUITE_P(Compositor, Fills,
                         ::testing::Values(FillCase{"horizontal_half_from_left",
                                                    {FillMethod::Horizontal, 0, 0.5f},
                                                    {{0, 20}, {19, 0}, {19, 39}},
                                                    {{20, 20}, {39, 20}}},
                                           FillCase{"horizontal_half_from_right",
                                                    {FillMethod::Horizontal, 1, 0.5f},
                                                    {{20, 20}, {39, 20}},
                                                    {{0, 20}, {19, 20}}},
                                           FillCase{"vertical_quarter_from_bottom",
                                                    {FillMethod::Vertical, 0, 0.25f},
                                                    {{20, 30}, {20, 39}},
                                                    {{20, 29}, {20, 0}}},
                                           FillCase{"vertical_quarter_from_top",
                                                    {FillMethod::Vertical, 1, 0.25f},
                                                    {{20, 0}, {20, 9}},
                                                    {{20, 10}, {20, 39}}},
                                           FillCase{"radial360_quarter_from_top_clockwise",
                                                    {FillMethod::Radial360, 2, 0.25f, true},
                                                    {{30, 10}, {21, 2}, {38, 18}},
                                                    {{10, 10}, {10, 30}, {30, 30}}},
                                           FillCase{"radial360_quarter_from_top_counter_clockwise",
                                                    {FillMethod::Radial360, 2, 0.25f, false},
                                                    {{10, 10}, {18, 2}},
                                                    {{30, 10}, {10, 30}, {30, 30}}},
                                           FillCase{"radial360_half_from_bottom_clockwise",
                                                    {FillMethod::Radial360, 0, 0.5f, true},
                                                    {{10, 20}, {2, 2}, {2, 37}},
                                                    {{30, 20}, {37, 2}, {37, 37}}},
                                           FillCase{"radial90_half_from_bottom_left",
                                                    {FillMethod::Radial90, 0, 0.5f, true},
                                                    {{3, 5}, {10, 2}},
                                                    {{35, 37}, {30, 30}}},
                                           FillCase{"radial180_half_from_bottom",
                                                    {FillMethod::Radial180, 0, 0.5f, true},
                                                    {{5, 30}, {15, 5}},
                                                    {{35, 30}, {25, 5}}},
                                           FillCase{"radial_full_is_whole",
                                                    {FillMethod::Radial360, 0, 1.0f},
                                                    {{0, 0}, {39, 39}, {20, 20}},
                                                    {}},
                                           FillCase{"radial_empty_is_nothing",
                                                    {FillMethod::Radial360, 0, 0.0f},
                                                    {},
                                                    {{0, 0}, {39, 39}, {20, 20}}}),
                         [](const auto& info) { return info.param.name; });

// --- blending -------------------------------------------------------------------------------

struct BlendCase {
    std::string name;
    friend void PrintTo(const BlendCase& c, std::ostream* out) { *out << c.name; }
    Blend blend;
    // Set on the item, not on the picture's tint, and it scales additive drawing too.
    float opacity;
    // The pixel after the red picture is drawn over an opaque blue clear, as 0xAARRGGBB.
    std::uint32_t expected;
};

class Blending : public ::testing::TestWithParam<BlendCase> {};

TEST_P(Blending, CombinesWithWhatIsBelow) {
    const BlendCase& c = GetParam();
    DrawList list;
    list.clear = Colour{0, 0, 1, 1};
    // add returns a reference to the stored item, which is changed in place before anything else
    // is added to the list.
    DrawItem& item = list.add(Picture{solid_texture(4, 4, red), {}, {0, 0, 4, 4}});
    item.blend = c.blend;
    item.opacity = c.opacity;
    PixelImage frame(4, 4);
    // A temporary compositor is enough: it is destroyed at the end of this statement, and the
    // frame already holds the finished pixels.
    Compositor({}, 1).render(list, frame);
    EXPECT_TRUE(near_pixel(frame.row(2)[2], c.expected, 2)) << hex(frame.row(2)[2]);
}

// Red at half opacity over blue gives 0.5 x 255 = 127.5 for each of the two, hence 0x80 in both.
// Additive drawing leaves the blue at 255 and adds the red on top, 255 or about 128 at half
// opacity. At opacity 0 the blue stays as it was.
INSTANTIATE_TEST_SUITE_P(Compositor, Blending,
                         ::testing::Values(BlendCase{"alpha_opaque", Blend::Alpha, 1, red},
                                           BlendCase{"alpha_half", Blend::Alpha, 0.5f, 0xff800080u},
                                           BlendCase{"additive", Blend::Additive, 1, 0xffff00ffu},
                                           BlendCase{"additive_half", Blend::Additive, 0.5f,
                                                     0xff8000ffu},
                                           BlendCase{"invisible", Blend::Alpha, 0, blue}),
                         [](const auto& info) { return info.param.name; });

// --- particles, glows, effects scopes --------------------------------------------------------

TEST(CompositorParticles, LandOnTheirSquaresWithTheirColours) {
    // A particle is placed by its centre and its size is the full side. Size 10 at (20, 20) covers
    // pixels 15 to 24 both ways, so 15 and 24 are red while 14 and 25 stay black.
    DrawList list;
    list.clear = Colour{0, 0, 0, 1};
    ParticleBatch batch{solid_texture(4, 4, white)};
    batch.tint = Colour{1, 1, 0, 1};                                    // yellow tint
    batch.particles.push_back({{20, 20}, 10, Colour{1, 0, 1, 1}, 0});   // red left after tint
    // Turned by 45 degrees, the square reaches 5 x 1.414 = 7.07 along the axes. The centre of
    // pixel (66, 20) is 6.5 to the right and gets the yellow of the tint. The centre of (55, 15)
    // is 4.5 away on both axes, together 9, and so lies outside the diamond.
    batch.particles.push_back({{60, 20}, 10, Colour{1, 1, 1, 1}, 45});  // turned: a diamond
    list.add(batch);
    PixelImage frame(80, 40);
    Compositor({}, 2).render(list, frame);
    EXPECT_EQ(frame.row(15)[15], red);
    EXPECT_EQ(frame.row(24)[24], red);
    EXPECT_EQ(frame.row(14)[14], black);
    EXPECT_EQ(frame.row(25)[25], black);
    // The turned square reaches past its unturned corners' span along the axes, not at them.
    EXPECT_EQ(frame.row(20)[66], 0xffffff00u);
    EXPECT_EQ(frame.row(15)[55], black);
}

// Both particles sit on the same square. Each adds 128 to every channel, alpha included, and 128 +
// 128 = 256 has to stop at 255; a sum that wrapped round would leave the pixel almost empty.
TEST(CompositorParticles, AdditiveParticlesAddUp) {
    DrawList list;
    list.clear = Colour{0, 0, 0, 1};
    ParticleBatch batch{solid_texture(2, 2, 0x80808080u)};
    batch.particles.push_back({{5, 5}, 10, Colour{}, 0});
    batch.particles.push_back({{5, 5}, 10, Colour{}, 0});
    list.add(batch).blend = Blend::Additive;
    PixelImage frame(10, 10);
    Compositor({}, 1).render(list, frame);
    EXPECT_TRUE(near_pixel(frame.row(5)[5], 0xffffffffu, 2)) << hex(frame.row(5)[5]);
}

TEST(CompositorGlow, BrightestAtItsCentreAndNothingBeyondItsRadius) {
    DrawList list;
    list.clear = Colour{0, 0, 0, 1};
    list.add(Glow{{50, 50}, 20, Colour{1, 0.5f, 0, 1}, 1});
    PixelImage frame(100, 100);
    Compositor({}, 1).render(list, frame);
    EXPECT_GT(red_of(frame.row(50)[50]), 240);
    EXPECT_NEAR(green_of(frame.row(50)[50]), 127, 3);
    EXPECT_EQ(blue_of(frame.row(50)[50]), 0);
    EXPECT_GT(red_of(frame.row(50)[50]), red_of(frame.row(50)[60]));
    EXPECT_GT(red_of(frame.row(50)[60]), 0);
    EXPECT_EQ(frame.row(50)[71], black);
    EXPECT_EQ(frame.row(29)[50], black);
}

// Every pixel of a glow over a varied background, against its definition: the colour times
// (1 - d^2/r^2)^2 added per channel up to 255, alpha raised to cover the colour. Rows of many
// widths run the vector steps and the one-by-one ends of a row alike.
TEST(CompositorGlow, EveryPixelAddsItsFalloff) {
    // The fractional centre and radius keep pixels from falling on symmetric positions, so that
    // swapped axes or a missing half-pixel offset show up in the comparison.
    const Vector2 centre{37.3f, 21.6f};
    const float radius = 19.7f;
    const Colour colour{0.9f, 0.45f, 0.2f, 0.8f};
    const float intensity = 1.3f;
    // The glow spans about 17.6 to 57.0 across and 1.9 to 41.3 down, so it lies wholly inside this
    // frame with untouched pixels on every side.
    PixelImage frame(80, 44);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            // Alpha runs from 40 to 255. The colour channels are fractions of it, x / 80, y / 44
            // and a third, so none exceeds alpha and the background is valid premultiplied colour.
            const std::uint32_t a = 40 + (x * 7 + y * 3) % 216;
            frame.row(y)[x] = a << 24 | (a * x / 80) << 16 | (a * y / 44) << 8 | (a / 3);
        }
    }
    // The list has no clear, so the glow adds straight onto the background, and this copy is the
    // only record of the old values.
    const PixelImage before = frame;
    DrawList list;
    list.add(Glow{centre, radius, colour, intensity});
    Compositor({}, 2).render(list, frame);
    // This is 1.3 x 0.8 x 255 = 265.2, more than a channel can hold, so alpha reaches its limit
    // near the centre and the cap is tested as well.
    const float strength = intensity * colour.a * 255;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const std::uint32_t old = before.row(y)[x];
            // The half moves from a pixel's corner to its centre, the point at which the falloff
            // is defined.
            const double dx = x + 0.5 - centre.x, dy = y + 0.5 - centre.y;
            const double q = (dx * dx + dy * dy) / (radius * radius);
            // At the radius and beyond it the pixel must be bit for bit the old one; the tolerance
            // of 1 below applies only inside.
            if (q >= 1) {
                ASSERT_EQ(frame.row(y)[x], old) << x << "," << y;
                continue;
            }
            const double falloff = (1 - q) * (1 - q);
            // Adds the rounded share of one channel to its old value and stops at 255. The shift
            // picks the channel from the pixel and part is the colour's weight in it.
            auto add = [&](int shift, float part) {
                return std::min(255, static_cast<int>((old >> shift) & 0xff) +
                                         static_cast<int>(falloff * part * strength + 0.5));
            };
            const int r = add(16, colour.r), g = add(8, colour.g), b = add(0, colour.b);
            // Alpha grows with a weight of 1 and is never less than a colour channel, which keeps
            // the pixel valid as premultiplied colour.
            const int a = std::max({add(24, 1), r, g, b});
            const std::uint32_t got = frame.row(y)[x];
            ASSERT_NEAR(red_of(got), r, 1) << x << "," << y;
            ASSERT_NEAR(green_of(got), g, 1) << x << "," << y;
            ASSERT_NEAR(blue_of(got), b, 1) << x << "," << y;
            ASSERT_NEAR(alpha_of(got), a, 1) << x << "," << y;
        }
    }
}

// Two equal red pictures lie side by side, the left one between EffectBegin and EffectEnd and the
// right one after them, so the scope's end is what keeps the right one red.
TEST(CompositorEffects, ToneScopeChangesOnlyItsItems) {
    DrawList list;
    list.clear = Colour{0, 0, 0, 1};
    // The area is left empty, and the tone still reaches the whole picture inside the scope.
    list.add(EffectBegin{Tone{ToneMode::Grayscale, 1}, {}});
    list.add(Picture{solid_texture(4, 4, red), {}, {0, 0, 10, 10}});
    list.add(EffectEnd{});
    list.add(Picture{solid_texture(4, 4, red), {}, {10, 0, 10, 10}});
    PixelImage frame(20, 10);
    Compositor({}, 1).render(list, frame);
    const std::uint32_t gray = frame.row(5)[5];
    EXPECT_EQ(red_of(gray), green_of(gray));
    EXPECT_EQ(green_of(gray), blue_of(gray));
    // 77 is about three tenths of 255, so the channels are weighted for brightness; a plain
    // average of pure red would give 85.
    EXPECT_NEAR(red_of(gray), 77, 2);
    EXPECT_EQ(frame.row(5)[15], red);
}

TEST(CompositorEffects, GradientAreaTurnsWithItsItem) {
    // A white square under a red-to-blue gradient, the whole item turned by 90 degrees: the
    // red end moves from the left to the top.
    DrawList list;
    list.clear = Colour{0, 0, 0, 1};
    // Products apply from right to left: the square's centre (20, 20) moves to the origin, the
    // turn follows, and the centre moves back, so the square still fills the frame. Rows count
    // downwards, so the offset (-20, 0) of the left edge becomes (0, -20), the top.
    const Affine2D turned = Affine2D::translation(20, 20) * Affine2D::rotation_degrees(90) *
                            Affine2D::translation(-20, -20);
    // The gradient's area is given in the item's own coordinates and goes through the transform.
    // If it did not turn with the item, red would still be on the left and the checks of the top
    // and bottom rows would fail.
    list.add(EffectBegin{Gradient{Colour{1, 0, 0, 1}, Colour{0, 0, 1, 1}}, {0, 0, 40, 40}}, turned);
    list.add(Picture{solid_texture(40, 40, white), {}, {0, 0, 40, 40}}, turned);
    list.add(EffectEnd{}, turned);
    PixelImage frame(40, 40);
    Compositor({}, 1).render(list, frame);
    EXPECT_GT(red_of(frame.row(1)[20]), 230);
    EXPECT_LT(blue_of(frame.row(1)[20]), 25);
    EXPECT_GT(blue_of(frame.row(38)[20]), 230);
    EXPECT_LT(red_of(frame.row(38)[20]), 25);
    // Along one row the colour must not change, which rules out a gradient that turned only part
    // of the way.
    EXPECT_NEAR(red_of(frame.row(20)[1]), red_of(frame.row(20)[38]), 2);
}

// An effect scope wholly outside the target (a UI element of a world-space canvas beside the
// camera's view) draws nothing and leaves the frame as it was.
TEST(CompositorEffects, ScopeBesideTheTargetChangesNothing) {
    // With an area of 40 x 40 and a target of 40 x 30, the three moves put the scope to the left,
    // below, and off the upper right.
    for (const Affine2D& beside : {Affine2D::translation(-5000, 0), Affine2D::translation(0, 900),
                                   Affine2D::translation(300, -300)}) {
        DrawList list;
        list.clear = Colour{0, 0, 0, 1};
        // Negative is a tone that would be seen at once if it leaked: the black clear would turn
        // white and the later red picture cyan.
        list.add(EffectBegin{Tone{ToneMode::Negative, 1}, {0, 0, 40, 40}}, beside);
        list.add(Picture{solid_texture(4, 4, red), {}, {0, 0, 40, 40}}, beside);
        list.add(EffectEnd{}, beside);
        list.add(Picture{solid_texture(4, 4, red), {}, {0, 0, 10, 10}});
        PixelImage frame(40, 30);
        Compositor({}, 2).render(list, frame);
        EXPECT_EQ(frame.row(5)[5], red);
        EXPECT_EQ(frame.row(20)[30], 0xff000000u);
    }
}

// --- pictures are scaled once per drawn size -------------------------------------------------

TEST(CompositorScaling, ScalesPicturesOncePerDrawnSize) {
    // One compositor serves all the draws, since the scaled copies and their counter belong to it;
    // a new one for each draw would start counting again.
    Compositor compositor({}, 2);
    const TextureHandle photo = quadrant_texture(64);
    PixelImage frame(100, 100);
    auto draw = [&](float size, bool scale_once) {
        DrawList list;
        Picture picture{photo, {}, {0, 0, size, size}};
        picture.scale_once = scale_once;
        list.add(picture);
        compositor.render(list, frame);
        // Ends the frame as a running program would. The second draw at size 50 expects no new
        // scaling, so the copy has to survive this call.
        compositor.next_frame();
    };
    draw(50, true);
    draw(50, true);
    EXPECT_EQ(compositor.scaled_textures().scalings(), 1u);
    // A new size needs a copy of its own, which makes two in all. The draws at 64 and 70 must
    // leave the count there: the first is the texture's own size and the second has scale_once
    // off.
    draw(80, true);
    EXPECT_EQ(compositor.scaled_textures().scalings(), 2u);
    draw(64, true);  // already its size: drawn as it is
    draw(70, false);
    EXPECT_EQ(compositor.scaled_textures().scalings(), 2u);
    // The frame shows the last draw, of size 70, whose quarters meet at 35: (10, 10) falls in the
    // red one and (60, 60) in the white one.
    EXPECT_EQ(frame.row(10)[10], red);
    EXPECT_EQ(frame.row(60)[60], white);
}

// The rectangle covers columns 0 and 1; column 3 keeps the blue that the frame held before, as no
// clear colour is set.
TEST(CompositorScaling, ListWithoutClearDrawsOverWhatIsThere) {
    PixelImage frame = filled_image(4, 4, blue);
    DrawList list;
    list.add(SolidRectangle{{0, 0, 2, 4}, Colour{1, 0, 0, 1}});
    Compositor({}, 1).render(list, frame);
    EXPECT_EQ(frame.row(1)[0], red);
    EXPECT_EQ(frame.row(1)[3], blue);
}

// --- opaque pictures: what they hide, and effect scopes around them --------------------------

struct CoverCase {
    std::string name;
    // The lambda receives the stored item itself, so its changes are in the list when it is
    // rendered.
    std::function<void(DrawItem&)> change;  // applied to the red picture over blue
    std::uint32_t corner;                   // the bottom-right pixel afterwards
    friend void PrintTo(const CoverCase& c, std::ostream* out) { *out << c.name; }
};

class OpaqueCover : public ::testing::TestWithParam<CoverCase> {};

// Three layers in three colours tell where a wrong pixel comes from. If the blue rectangle were
// left out although the red picture doesn't cover it, the corner would show the green of the
// clear.
TEST_P(OpaqueCover, HidesWhatIsUnderOnlyWhenItReallyCovers) {
    DrawList list;
    list.clear = Colour{0, 1, 0, 1};
    list.add(SolidRectangle{{0, 0, 10, 10}, Colour{0, 0, 1, 1}});
    DrawItem& cover = list.add(Picture{solid_texture(5, 5, red), {}, {0, 0, 10, 10}});
    GetParam().change(cover);
    PixelImage frame(10, 10);
    Compositor({}, 2).render(list, frame);
    EXPECT_TRUE(near_pixel(frame.row(9)[9], GetParam().corner, 2)) << hex(frame.row(9)[9]);
}

// The corner pixel (9, 9) is the one that the near misses leave open: a 9 x 9 destination ends at
// pixel 8, the half fill at column 4 and the clip at row 8. The half-transparent cases mix red and
// blue to 0x80 each, and the additive one keeps both at 255.
INSTANTIATE_TEST_SUITE_P(
    Compositor, OpaqueCover,
    ::testing::Values(
        CoverCase{"whole", [](DrawItem&) {}, red},
        CoverCase{"one_pixel_short",
                  [](DrawItem& item) {
                      // The content is a variant, so std::get throws if the item holds anything
                      // but a Picture; these lambdas fit only the item that the test body adds.
                      std::get<Picture>(item.content).destination = {0, 0, 9, 9};
                  },
                  blue},
        CoverCase{"translucent_tint",
                  [](DrawItem& item) {
                      // The texture stays opaque, yet the tint's alpha makes the drawn picture
                      // translucent, so a look at the texture alone isn't enough to decide what it
                      // hides.
                      std::get<Picture>(item.content).tint = Colour{1, 1, 1, 0.5f};
                  },
                  0xff800080u},
        CoverCase{"faded", [](DrawItem& item) { item.opacity = 0.5f; }, 0xff800080u},
        CoverCase{"additive", [](DrawItem& item) { item.blend = Blend::Additive; }, 0xffff00ffu},
        CoverCase{"half_filled",
                  [](DrawItem& item) {
                      std::get<Picture>(item.content).fill = {FillMethod::Horizontal, 0, 0.5f};
                  },
                  blue},
        CoverCase{"clipped",
                  [](DrawItem& item) {
                      item.clip = PixelBox{0, 0, 10, 9};
                  },
                  blue}),
    [](const auto& info) { return info.param.name; });

struct BackgroundCase {
    std::string name;
    std::function<void(DrawItem&)> change;  // applied to the blue background over a green clear
    // The two corners are checked separately because some changes uncover only one side of the
    // frame.
    std::uint32_t top_left, bottom_right;   // afterwards
    friend void PrintTo(const BackgroundCase& c, std::ostream* out) { *out << c.name; }
};

class OpaqueBackground : public ::testing::TestWithParam<BackgroundCase> {};

// A plain opaque background over the whole frame leaves the clear out; wherever it leaves a pixel
// partly or wholly uncovered the clear shows there, never what the frame held before.
TEST_P(OpaqueBackground, StandsForTheClearOnlyWhereItCoversEveryPixel) {
    // A third colour stands for each mistake: green is the clear showing through, and white would
    // be the old frame showing where neither the clear nor the background was drawn.
    DrawList list;
    list.clear = Colour{0, 1, 0, 1};
    DrawItem& background = list.add(SolidRectangle{{0, 0, 10, 10}, Colour{0, 0, 1, 1}});
    GetParam().change(background);
    PixelImage frame = filled_image(10, 10, white);  // the last frame's leftovers
    Compositor({}, 2).render(list, frame);
    EXPECT_TRUE(near_pixel(frame.row(0)[0], GetParam().top_left, 2)) << hex(frame.row(0)[0]);
    EXPECT_TRUE(near_pixel(frame.row(9)[9], GetParam().bottom_right, 2)) << hex(frame.row(9)[9]);
}

// Where half a pixel is covered, or the colour is half transparent, blue and green mix to 0x80
// each. Added blue keeps the green below at 255, which gives 0xff00ffff.
INSTANTIATE_TEST_SUITE_P(
    Compositor, OpaqueBackground,
    ::testing::Values(
        BackgroundCase{"whole", [](DrawItem&) {}, blue, blue},
        BackgroundCase{"beyond_the_edges",
                       [](DrawItem& item) {
                           // Spans -5 to 15 both ways, so the frame is covered although the
                           // rectangle doesn't match its size.
                           std::get<SolidRectangle>(item.content).rectangle = {-5, -5, 20, 20};
                       },
                       blue, blue},
        BackgroundCase{"half_a_pixel_in",
                       [](DrawItem& item) {
                           // The left edge cuts column 0 in half, while 0.5 + 9.5 = 10 meets the
                           // right edge exactly; only the left corner is a mixture.
                           std::get<SolidRectangle>(item.content).rectangle = {0.5f, 0, 9.5f, 10};
                       },
                       0xff008080u, blue},
        BackgroundCase{"translucent",
                       [](DrawItem& item) {
                           std::get<SolidRectangle>(item.content).colour = Colour{0, 0, 1, 0.5f};
                       },
                       0xff008080u, 0xff008080u},
        BackgroundCase{"additive", [](DrawItem& item) { item.blend = Blend::Additive; },
                       0xff00ffffu, 0xff00ffffu},
        BackgroundCase{"clipped",
                       [](DrawItem& item) {
                           // The bottom bound of 9 is exclusive, so the last row is left to the
                           // clear.
                           item.clip = PixelBox{0, 0, 10, 9};
                       },
                       blue, green},
        BackgroundCase{"turned_half_round",
                       [](DrawItem& item) {
                           // The turn about the origin takes the square to -10 to 0 on both axes
                           // and the move brings it back to 0 to 10, so a turned item can still
                           // cover every pixel.
                           item.transform =
                               Affine2D::translation(10, 10) * Affine2D::rotation_degrees(180);
                       },
                       blue, blue}),
    [](const auto& info) { return info.param.name; });

TEST(OpaqueCover, EffectOnOneOpaquePictureMatchesTheLayeredWay) {
    // The same pixels once with the texture known to be opaque (no layer) and once not.
    const TextureHandle known = quadrant_texture(16);
    // Shares the very pixels of the first texture and differs only in the flag, so any difference
    // between the frames comes from the way of drawing.
    const TextureHandle unknown = std::make_shared<const Texture>(known->shared_image(), false);
    // Without this, both runs could take the same way and the comparison would prove nothing.
    ASSERT_TRUE(known->opaque());
    // One effect over everything, one with an area, an offset and an angle, and one with a light,
    // so that effects which depend on the position are compared too.
    const std::vector<EffectBegin> effects = {
        {Tone{ToneMode::Sepia, 0.8f}, {}},
        {Gradient{Colour{1, 0, 0, 1}, Colour{0, 1, 1, 0.5f}, 0.1f, {}, 30}, {5, 5, 40, 30}},
        {Lighting{Colour{0.2f, 0.2f, 0.3f, 1}, {{{20, 20}, 25, Colour{1, 0.9f, 0.6f, 1}, 1.5f}}},
         {}}};
    for (const EffectBegin& effect : effects) {
        PixelImage frames[2] = {PixelImage(50, 40), PixelImage(50, 40)};
        for (int i = 0; i < 2; ++i) {
            DrawList list;
            list.clear = Colour{0.2f, 0.4f, 0.6f, 1};
            // Only the effect is moved by half a pixel; the picture stays on whole pixels. The
            // gradient's area then ends at 45.5 across and 35 down, past the picture's ends at 40
            // and 33, so the two overlap only in part.
            list.add(effect, Affine2D::translation(0.5, 0));
            list.add(Picture{i == 0 ? known : unknown, {}, {3, 4, 37, 29}});
            list.add(EffectEnd{});
            Compositor({}, 2).render(list, frames[i]);
        }
        // Compared without tolerance. The message gives the index of the effect's type within the
        // variant.
        EXPECT_EQ(frames[0].pixels, frames[1].pixels) << effect.effect.index();
    }
}

// --- bands ------------------------------------------------------------------------------------

// A tone at level 0 changes nothing: what its scope holds looks as it would without it, while
// a picture added inside still lands on the scope's own transparent layer, not on what is below.
TEST(CompositorEffects, ToneAtLevelZeroKeepsTheLookOfItsScope) {
    struct Case {
        const char* name;
        Blend blend;
        // Premultiplied: 0x80800000 is red at about half coverage, with the red channel already
        // scaled by alpha.
        std::uint32_t texel;
        std::uint32_t expected;  // over a blue background
    };
    // Hides the fixtures' full blue within this test. 0xc8 is 200, the same level as the clear
    // below, so the expected mixtures have a background that is not at the limit.
    const std::uint32_t blue = 0xff0000c8u;
    // Half red over the background keeps 200 x (1 - 128 / 255), about 100 or 0x64, of the blue.
    // Red added inside the scope meets an empty layer, stays opaque red and then covers the blue;
    // added straight onto the background it would give 0xffff00c8.
    const Case cases[] = {
        {"half red over", Blend::Alpha, 0x80800000u, 0xff800064u},
        {"red added inside the layer", Blend::Additive, red, red},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        DrawList list;
        list.clear = Colour{0, 0, 200 / 255.0f, 1};
        list.add(EffectBegin{Tone{ToneMode::Grayscale, 0}, {}});
        list.add(Picture{solid_texture(2, 2, each.texel), {}, {2, 2, 6, 6}}).blend = each.blend;
        list.add(EffectEnd{});
        PixelImage frame(10, 10);
        Compositor({}, 1).render(list, frame);
        EXPECT_TRUE(near_pixel(frame.row(5)[5], each.expected, 1)) << hex(frame.row(5)[5]);
        EXPECT_EQ(frame.row(0)[0], blue);
    }
}

// One of everything the compositor draws, with fractional positions, turns, fills, clips and
// nested effects, so that any band-dependent arithmetic shows.
DrawList everything_list() {
    // The order matters: later items draw over earlier ones, and effects take in the items that
    // follow them until they are closed.
    DrawList list;
    list.clear = Colour{0.1f, 0.2f, 0.3f, 1};
    // Fills the 173 x 131 frame from edge to edge, so the clear colour is hidden and the test
    // below can tell that something was drawn.
    list.add(Picture{quadrant_texture(64), {}, {0, 0, 173, 131}});
    Picture scaled{
        quadrant_texture(32), {}, {10.3f, 7.7f, 97.1f, 55.9f}, Colour{1, 0.8f, 0.6f, 0.7f}};
    // Off, so that the turned and stretched picture is sampled through its transform at fractional
    // positions, where a band that started its arithmetic afresh would round differently.
    scaled.scale_once = false;
    list.add(scaled, Affine2D::translation(90, 60) * Affine2D::rotation_degrees(23) *
                         Affine2D::scaling(1.3, 0.9));
    Picture radial{dot_texture(16), {}, {30, 40, 60, 60}};
    radial.fill = {FillMethod::Radial360, 1, 0.63f, false};
    list.add(radial).blend = Blend::Additive;
    list.add(SolidRectangle{{5, 5, 50.5f, 20.25f}, Colour{0, 1, 0, 0.5f}},
             Affine2D::rotation_degrees(-7));
    list.add(Line{{{3, 100}, {60, 80.5f}, {150, 120}}, 3.5f, Colour{1, 1, 0, 0.8f}});
    list.add(Glow{{120.5f, 40.25f}, 35, Colour{0.2f, 0.6f, 1, 1}, 1.5f});
    ParticleBatch batch{dot_texture(24), {}, Colour{1, 0.9f, 0.7f, 1}};
    // Fixed arithmetic in place of random numbers gives the same scene on each run. 37 shares no
    // factor with 173, nor 53 with 131, so the 120 particles get different columns and different
    // rows. Their sizes run from 4 to 12 and their turns from 0 to 89 degrees.
    for (int i = 0; i < 120; ++i) {
        batch.particles.push_back(
            {{static_cast<float>((i * 37) % 173) + 0.3f, static_cast<float>((i * 53) % 131) + 0.6f},
             4.0f + static_cast<float>(i % 9),
             Colour{1, 1, 1, 0.8f},
             static_cast<float>(i * 11 % 90)});
    }
    list.add(batch).blend = Blend::Additive;
    // The gradient and lighting scopes below both open inside this one, so layers nest two deep.
    DrawItem& tone = list.add(EffectBegin{Tone{ToneMode::Sepia, 0.7f}, {20, 20, 120, 90}});
    tone.clip = PixelBox{0, 13, 173, 119};
    tone.opacity = 0.9f;
    list.add(
        EffectBegin{Gradient{Colour{1, 0, 0, 1}, Colour{0, 1, 1, 0.5f}, 0.1f, {0.05f, -0.1f}, 33},
                    {30, 30, 80, 70}},
        Affine2D::rotation_degrees(5));
    list.add(Picture{quadrant_texture(16), {}, {25, 25, 90, 80}});
    list.add(TextLabel{"Tavo <b>bands</b>", {}, {10, 60, 150, 40}});
    list.add(EffectEnd{});
    list.add(EffectBegin{Lighting{Colour{0.3f, 0.3f, 0.4f, 1},
                                  {{{40.5f, 100.25f}, 50, Colour{1, 0.8f, 0.5f, 1}, 1.4f},
                                   {{150, 20}, 70, Colour{0.4f, 0.6f, 1, 1}, 0.8f}}},
                         {}});
    list.add(Picture{quadrant_texture(8), {}, {0, 70, 173, 61}});
    list.add(EffectEnd{});
    // Telugu needs its letters shaped together and Arabic runs from right to left, so the label
    // takes text drawing beyond plain Latin.
    TextLabel label{"తెలుగు سلام", {}, {0, 95, 173, 30}};
    label.style.size = 17;
    label.style.alignment = HorizontalAlignment::Centre;
    label.colour = Colour{1, 0.5f, 0.5f, 1};
    list.add(label, Affine2D::translation(0.5, 0.25));
    return list;
}

// The frame drawn in one band by one thread is the reference, and each other split must match it
// exactly; a difference of 1 in a channel could show as a seam between bands.
TEST(CompositorBands, EqualOneBandPixelForPixel) {
    const DrawList list = everything_list();
    PixelImage single(173, 131);
    Compositor one({}, 1);
    // Set by hand, as the number of bands otherwise follows the compositor's own choice.
    one.set_bands(1);
    one.render(list, single);
    // The list really draws: most pixels differ from the clear colour.
    const std::uint32_t clear = premultiplied_argb(*list.clear);
    const auto changed = std::count_if(single.pixels.begin(), single.pixels.end(),
                                       [&](std::uint32_t p) { return p != clear; });
    // Guards against an empty success: if nothing were drawn, all the frames would be equal and
    // the comparison would pass.
    ASSERT_GT(changed, static_cast<long>(single.pixels.size() / 2));
    // Pairs of threads and bands. Seven bands don't divide 131 rows evenly, and 131 bands are as
    // many as the frame has rows.
    for (const auto& [threads, bands] : {std::pair{2, 2}, std::pair{3, 7}, std::pair{4, 131}}) {
        Compositor many({}, threads);
        many.set_bands(bands);
        PixelImage banded(173, 131);
        many.render(list, banded);
        // Counting first gives one line for each split; a check on each pixel could print
        // thousands.
        int different = 0;
        for (std::size_t i = 0; i < single.pixels.size(); ++i) {
            different += single.pixels[i] != banded.pixels[i];
        }
        EXPECT_EQ(different, 0) << threads << " threads, " << bands << " bands";
    }
}

// The default number of bands is only required to be at least the number of threads, so that there
// can be work for each of them, while a number set by hand must be kept exactly.
TEST(CompositorBands, ThreadCountFollowsTheMachineAndCanBeSet) {
    Compositor compositor;
    EXPECT_EQ(compositor.threads(), machine_thread_count());
    compositor.set_threads(3);
    EXPECT_EQ(compositor.threads(), 3);
    EXPECT_GE(compositor.bands(), compositor.threads());
    compositor.set_bands(5);
    EXPECT_EQ(compositor.bands(), 5);
}

// --- bad input: one line, that item left out, the rest drawn --------------------------------

struct BadCase {
    std::string name;
    friend void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }
    std::function<void(DrawList&)> add;
    // A part of the expected line, enough to tell this reason from the others without fixing the
    // whole wording.
    std::string logged;
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

// The good picture is added after the bad item, so its green shows that the compositor went on
// through the list.
TEST_P(BadInput, LogsOnceAndDrawsTheRest) {
    const BadCase& c = GetParam();
    DrawList list;
    list.clear = Colour{0, 0, 0, 1};
    c.add(list);
    // Covers only pixels 8 and 9 both ways. The bad items aim at the 8 x 8 pixels above and to the
    // left, which the loop at the end checks for black.
    list.add(Picture{solid_texture(2, 2, green), {}, {8, 8, 2, 2}});
    // Declared before the compositor, so that it is destroyed after it and the callback has a
    // place to write to for the compositor's whole life.
    LogLines log;
    Compositor compositor(log.callback(), 2);
    PixelImage frame(10, 10);
    compositor.render(list, frame);
    // ASSERT, not EXPECT, because the next check reads the first line and must not run when there
    // is none.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(c.logged), std::string::npos) << log.lines[0];
    EXPECT_EQ(frame.row(9)[9], green);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(frame.row(y)[x], black) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Compositor, BadInput,
    ::testing::Values(
        BadCase{"missing_texture",
                [](DrawList& l) {
                    l.add(Picture{nullptr, {}, {0, 0, 8, 8}});
                },
                "no texture"},
        BadCase{"empty_texture",
                [](DrawList& l) {
                    // The handle isn't null here, but its image has no pixels; the same message is
                    // expected as for a missing texture.
                    l.add(Picture{Texture::from_image({}), {}, {0, 0, 8, 8}});
                },
                "no texture"},
        BadCase{"zero_size_destination",
                [](DrawList& l) {
                    l.add(Picture{solid_texture(2, 2, red), {}, {0, 0, 0, 8}});
                },
                "no size"},
        BadCase{"zero_size_texture_rectangle",
                [](DrawList& l) {
                    // A width of 0 beside other values is an error, while a rectangle left as {}
                    // stands for the whole texture, as in the case above.
                    l.add(Picture{solid_texture(2, 2, red), {1, 1, 0, 1}, {0, 0, 8, 8}});
                },
                "no size"},
        BadCase{"sprite_rectangle_outside_texture",
                [](DrawList& l) {
                    // The rectangle starts at 2 and is 4 wide, so it ends at 6 in a texture of 4;
                    // it is refused, not cut to fit.
                    l.add(Picture{solid_texture(4, 4, red), {2, 2, 4, 4}, {0, 0, 8, 8}});
                },
                "outside the texture"},
        BadCase{
            "flat_transform",
            [](DrawList& l) {
                // A scale of 0 squeezes every row onto one line, so there is no way back from a
                // pixel to a place in the picture.
                l.add(Picture{solid_texture(2, 2, red), {}, {0, 0, 8, 8}}, Affine2D::scaling(1, 0));
            },
            "not invertible"},
        BadCase{"particles_without_texture",
                [](DrawList& l) {
                    l.add(ParticleBatch{nullptr, {{{4, 4}, 4, {}, 0}}});
                },
                "no texture"},
        BadCase{"line_of_one_point",
                [](DrawList& l) {
                    // A single point makes no segment, so there is no stretch to which the width
                    // could apply.
                    l.add(Line{{{1, 1}}, 2, Colour{1, 0, 0, 1}});
                },
                "two or more"},
        BadCase{"effect_end_alone", [](DrawList& l) { l.add(EffectEnd{}); }, "no effect begins"},
        BadCase{"text_without_size",
                [](DrawList& l) {
                    TextLabel label{"x", {}, {0, 0, 8, 8}};
                    label.style.size = 0;
                    l.add(label);
                },
                "font size"},
        BadCase{"text_too_large_to_draw",
                [](DrawList& l) {
                    // Shrunk to the floor and cut to its box, still wider than a picture may be.
                    l.add(TextLabel{std::string(3000, 'W'), {}, {0, 0, 10000, 8}});
                },
                "at most"},
        BadCase{"font_beyond_reason",
                [](DrawList& l) {
                    // A size far too large is reported with other words than a size of 0, so each
                    // case looks for its own part of the message.
                    TextLabel label{"x", {}, {0, 0, 8, 8}};
                    label.style.size = 1e7f;
                    l.add(label);
                },
                "beyond"}),
    [](const auto& info) { return info.param.name; });

TEST(CompositorBadInput, HugePicturesAreDrawnWithoutAHugeCopy) {
    // A picture a thousand times the target, mostly off screen: drawn through its transform.
    Compositor compositor({}, 2);
    DrawList list;
    // The picture runs from -7000 to 3000, so pixel 5 lies at 7005 of 10000, past the middle and
    // in the white quarter. A scaled copy would need 100 million pixels for a frame of 100.
    list.add(Picture{quadrant_texture(8), {}, {-7000, -7000, 10000, 10000}});
    PixelImage frame(10, 10);
    compositor.render(list, frame);
    // scale_once is at its default, and still no copy may be made for a picture of this size.
    EXPECT_EQ(compositor.scaled_textures().scalings(), 0u);
    EXPECT_EQ(frame.row(5)[5], white);  // deep in the picture's white quarter
}

// Too wide and zero high are refused alike, with a null result and one log line each. The maximum
// itself is allowed and logs nothing, so the count stays at 2.
TEST(CompositorBadInput, OversizeFramesAreRefusedWithOneLine) {
    LogLines log;
    Compositor compositor(log.callback(), 1);
    DrawList list;
    EXPECT_EQ(compositor.render_frame(list, Compositor::maximum_size + 1, 16), nullptr);
    EXPECT_EQ(compositor.render_frame(list, 16, 0), nullptr);
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_NE(compositor.render_frame(list, Compositor::maximum_size, 1), nullptr);
    EXPECT_EQ(log.lines.size(), 2u);
}

// The tone must still be applied when its end is missing, not dropped: the white rectangle comes
// out black, and one line is logged.
TEST(CompositorBadInput, UnclosedEffectIsClosedAtTheEnd) {
    LogLines log;
    Compositor compositor(log.callback(), 1);
    DrawList list;
    list.clear = Colour{0, 0, 0, 1};
    list.add(EffectBegin{Tone{ToneMode::Negative, 1}, {}});
    list.add(SolidRectangle{{0, 0, 4, 4}, Colour{1, 1, 1, 1}});
    PixelImage frame(4, 4);
    compositor.render(list, frame);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(frame.row(2)[2], black);  // white, negated
}

}  // namespace
}  // namespace tavo::render

namespace tavo::render {
namespace {

// A colour tint multiplies the picture; what lies under an opaque picture never shows through,
// whatever the tint's channels, including a render target drawn over its last frame.
TEST(TintedPictures, ReplaceWhatLiesUnderThem) {
    Compositor compositor({}, 2);
    // Hides the fixtures' colour of the same name. It is moved into the texture below and must not
    // be read after that.
    PixelImage white(4, 4);
    std::fill(white.pixels.begin(), white.pixels.end(), 0xffffffffu);
    TextureHandle texture = Texture::from_image(std::move(white));
    // 0.5, 0.25 and 0.75 of 255 are 127.5, 63.75 and 191.25, which round to 0x80, 0x40 and 0xbf. A
    // black tint must give opaque black and not let the blue below through.
    const struct {
        Colour tint;
        std::uint32_t expected;
    } cases[] = {{{0.5f, 0.25f, 0.75f, 1}, 0xff8040bfu},
                 {{0, 0, 0, 1}, 0xff000000u},
                 {{1, 0, 0, 1}, 0xffff0000u}};
    for (const auto& each : cases) {
        PixelImage target(8, 8);
        DrawList list;
        list.clear = Colour{0, 0, 1, 1};  // blue under the picture
        list.add(Picture{texture, {}, {0, 0, 8, 8}, each.tint});
        compositor.render(list, target);
        // Row 4, column 4 of an image 8 wide, found by hand in the flat array of pixels.
        EXPECT_EQ(target.pixels[4 * 8 + 4], each.expected);
    }
    std::shared_ptr<RenderTarget> frames = RenderTarget::create(8, 8, 16);
    // Each round draws over the result of the last one. If any of that showed through, the value
    // would drift from frame to frame.
    for (int frame = 0; frame < 3; ++frame) {
        DrawList list;
        list.clear = Colour{0, 0, 0, 1};
        list.add(Picture{texture, {}, {0, 0, 8, 8}, {0.5f, 0.25f, 0.75f, 1}});
        compositor.render(list, *frames);
        // Not the 0xff8040bf that the same tint gives in a plain image above; the render target
        // has its own expected value, and the two can't be exchanged.
        EXPECT_EQ(frames->texture()->image().pixels[4 * 8 + 4], 0xff8441bdu) << "frame " << frame;
    }
}

// A list that only copies one opaque picture of the frame's size stands for that picture; any
// change to how it is drawn means drawing it.
TEST(PictureShownWhole, OnlyAnUntintedOneForOneCopyOfAnOpaquePicture) {
    // Built with the opaque flag set to true, and with the same 8 x 4 size as the frame asked
    // about.
    const TextureHandle opaque = std::make_shared<const Texture>(
        std::make_shared<const PixelImage>(filled_image(8, 4, 0xff336699u)), true);
    // The written return type matters: without it the lambda would return a copy, and changes made
    // by the cases would be lost. The first item must hold a Picture, or std::get throws.
    auto picture = [](DrawList& l) -> Picture& { return std::get<Picture>(l.items[0].content); };
    struct Case {
        const char* name;
        std::function<void(DrawList&)> change;
        // Whether the list may be replaced by the picture itself; false means that it has to be
        // drawn.
        bool shown;
    };
    const Case cases[] = {
        {"as it is", [](DrawList&) {}, true},
        {"placed in half-size units",
         [&](DrawList& l) {
             // 4 x 2 units scaled by 2 give 8 x 4 pixels, so what counts is where the picture
             // lands in the frame and not the destination by itself.
             picture(l).destination = {0, 0, 4, 2};
             l.items[0].transform = Affine2D::scaling(2, 2);
         },
         true},
        {"a second item above",
         [](DrawList& l) {
             // Even a rectangle of a single pixel changes the frame, so the picture no longer
             // stands for the whole list.
             l.add(SolidRectangle{{0, 0, 1, 1}});
         },
         false},
        {"tinted",
         [&](DrawList& l) {
             picture(l).tint = {1, 0.5f, 1, 1};
         },
         false},
        {"half opaque", [](DrawList& l) { l.items[0].opacity = 0.5f; }, false},
        {"added", [](DrawList& l) { l.items[0].blend = Blend::Additive; }, false},
        {"one pixel to the right",
         [](DrawList& l) { l.items[0].transform = Affine2D::translation(1, 0); }, false},
        {"scaled",
         [&](DrawList& l) {
             picture(l).destination = {0, 0, 16, 8};
         },
         false},
        {"part of it",
         [&](DrawList& l) {
             // Half of the texture stretched over the full destination: the frame is still
             // covered, but not by a one-to-one copy.
             picture(l).source = {0, 0, 4, 4};
         },
         false},
        {"clipped",
         [](DrawList& l) {
             l.items[0].clip = PixelBox{0, 0, 4, 4};
         },
         false},
        {"blurred", [&](DrawList& l) { picture(l).blur = 2; }, false},
        {"half filled",
         [&](DrawList& l) {
             picture(l).fill = {FillMethod::Horizontal, 0, 0.5f};
         },
         false},
        {"not opaque", [&](DrawList& l) { picture(l).texture = solid_texture(8, 4, 0x80102030u); },
         false},
    };
    for (const Case& c : cases) {
        DrawList list;
        list.clear = Colour{0, 0, 0, 1};
        list.add(Picture{opaque, {}, {0, 0, 8, 4}});
        c.change(list);
        const std::shared_ptr<const PixelImage> shown = picture_shown_whole(list, 8, 4);
        EXPECT_EQ(shown != nullptr, c.shown) << c.name;
        if (shown) {
            // Compares addresses: the texture's own image must come back, not a copy of it.
            EXPECT_EQ(shown.get(), &opaque->image()) << c.name;
            // Draws the same list in the ordinary way; using the picture in its place is right
            // only if both give the same pixels.
            PixelImage drawn(8, 4);
            Compositor({}, 1).render(list, drawn);
            EXPECT_EQ(drawn.pixels, shown->pixels) << c.name;
        }
    }
    DrawList list;
    list.add(Picture{opaque, {}, {0, 0, 8, 4}});
    // 4 x 8 has as many pixels as 8 x 4, so width and height must be compared one by one.
    EXPECT_FALSE(picture_shown_whole(list, 4, 8)) << "another frame size";
    EXPECT_FALSE(picture_shown_whole(DrawList{}, 8, 4)) << "nothing drawn";
}

}  // namespace
}  // namespace tavo::render
