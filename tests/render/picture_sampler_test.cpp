// Tinted and turned pictures drawn in one pass match what pixman draws for the same picture
// in several passes (source through a per-channel tint mask into scratch pixels, then onto
// the target with the tint's alpha), within a level or two of rounding.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

#include "platform/render/cairo_handles.hpp"
#include "platform/render/kernels.hpp"
#include "platform/render/picture_sampler.hpp"
#include "tests/render/render_fixtures.hpp"

namespace tavo::render {
namespace {

using namespace testing;

struct Point {
    int x, y;
};

// --- pixman, as pictures were drawn before ---------------------------------------------------

std::uint16_t sixteen_bits(float value) {
    // lround takes halves away from zero, so 0.5 becomes 32767.5 and is stored as 32768.
    return static_cast<std::uint16_t>(std::lround(clamp_unit(value) * 65535.0f));
}

// A one-colour mask image for pixman_picture. With per_channel each of the mask's channels scales
// the same channel of the source, as a coloured tint needs; without it only the mask's alpha
// counts and scales all four alike.
PixmanImage solid(float r, float g, float b, float a, bool per_channel) {
    // pixman expects solid colours premultiplied, so each channel is multiplied by alpha before it
    // is widened: white at alpha 0.5 gives 32768 in all four.
    const pixman_color_t colour{sixteen_bits(r * a), sixteen_bits(g * a), sixteen_bits(b * a),
                                sixteen_bits(a)};
    PixmanImage image(pixman_image_create_solid_fill(&colour));
    pixman_image_set_component_alpha(image.get(), per_channel ? 1 : 0);
    return image;
}

// The reference drawing. The picture is sampled and coloured into scratch pixels the size of the
// visible area, then blended onto the target with the tint's alpha as a plain mask. The target is
// changed in place, and only inside the clip.
void pixman_picture(PixelImage& target, const PixelBox& clip, const PixelImage& image, bool opaque,
                    const Rectangle& region, const Rectangle& destination,
                    const Affine2D& transform, const Colour& tint, Blend blend) {
    // Everything below is measured from this box: the scratch size, the source offset and the
    // place on the target. An empty box must stop here, before images of no width or height are
    // made.
    const PixelBox area = picture_area(transform, destination).intersect(clip);
    if (area.empty() || tint.a <= 0) {
        return;
    }
    // The region is widened to whole texels, since pixman can only view whole ones. Region {3.5,
    // 2.25, 9, 7} takes columns 3 to 12 and rows 2 to 9, a block of 10 by 8.
    const int sx0 = static_cast<int>(std::floor(region.x)),
              sy0 = static_cast<int>(std::floor(region.y));
    const int sx1 = static_cast<int>(std::ceil(region.x + region.width)),
              sy1 = static_cast<int>(std::ceil(region.y + region.height));
    // A view into the image, not a copy: it starts at the block's first texel and steps by the
    // full image's row length in bytes. The x8 format makes pixman read every texel as fully
    // opaque whatever its top byte holds. The const_cast is there because pixman takes a mutable
    // pointer, though the image only serves as a source.
    PixmanImage source(pixman_image_create_bits(
        opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, sx1 - sx0, sy1 - sy0,
        const_cast<std::uint32_t*>(image.row(sy0) + sx0), image.width * 4));
    const double kx = destination.width / region.width, ky = destination.height / region.height;
    // Maps texels of the cut block to target pixels, the scaling applied first and the caller's
    // transform after it. The offset makes up for the widening: with region.x 3.5, sx0 3, a width
    // of 9 drawn 20 wide and destination.x -10, the block starts at -10 - 0.5 * 20/9, about -11.1,
    // so that texel 3.5 still lands on -10.
    const Affine2D full = transform * Affine2D{kx,
                                               0,
                                               0,
                                               ky,
                                               destination.x + kx * (sx0 - region.x),
                                               destination.y + ky * (sy0 - region.y)};
    // pixman applies an image's transform to the source position it is given, so with a transform
    // the start is simply the area's corner in target pixels.
    int source_x = area.left, source_y = area.top;
    // Whole-pixel shifts at scale one are read texel for pixel, with no transform or filter. The
    // shift is taken off the start instead: moved right by 9 with area.left at 9, reading begins
    // at column 0.
    if (full.xx == 1 && full.yy == 1 && full.xy == 0 && full.yx == 0 &&
        full.x0 == std::round(full.x0) && full.y0 == std::round(full.y0)) {
        source_x -= static_cast<int>(full.x0);
        source_y -= static_cast<int>(full.y0);
    } else {
        // pixman asks which texel lies under a target pixel, the opposite direction to `full`,
        // hence the inverse.
        const Affine2D i = full.inverse();
        pixman_f_transform_t matrix{{{i.xx, i.xy, i.x0}, {i.yx, i.yy, i.y0}, {0, 0, 1}}};
        pixman_transform_t fixed;
        // The matrix is turned into 16.16 fixed point, which fails for values out of its range.
        // ASSERT_TRUE leaves the enclosing function with a plain return, so this function has to
        // return void.
        ASSERT_TRUE(pixman_transform_from_pixman_f_transform(&fixed, &matrix));
        pixman_image_set_transform(source.get(), &fixed);
        pixman_image_set_filter(source.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    // Upright pictures repeat their edge texels, so a scaled picture's border does not fade.
    // Turned ones read transparent beyond the edge, which softens their slanted sides.
    pixman_image_set_repeat(source.get(),
                            transform.axis_aligned() ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
    PixmanImage canvas =
        wrap_pixman(target.pixels.data(), target.width, target.height, target.width);
    const pixman_op_t op = blend == Blend::Additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
    // One premultiplied pixel for each pixel of the area. PIXMAN_OP_SRC overwrites them all in the
    // first pass, so their starting value does not matter.
    std::vector<std::uint32_t> scratch(static_cast<std::size_t>(area.width()) * area.height());
    PixmanImage tinted = wrap_pixman(scratch.data(), area.width(), area.height(), area.width());
    // First pass: colour only. The mask has alpha 1, so the tint's own alpha is left for the
    // second pass, and a white tint can do with an ordinary mask. The temporary mask lives until
    // the end of this statement, long enough for the call.
    pixman_image_composite32(PIXMAN_OP_SRC, source.get(),
                             solid(tint.r, tint.g, tint.b, 1, !tint.is_white()).get(), tinted.get(),
                             source_x, source_y, 0, 0, 0, 0, area.width(), area.height());
    // Second pass: the mask's alpha scales colour and alpha together, which keeps the pixels
    // premultiplied. Reading starts at 0,0 because the scratch holds just the area, whose corner
    // on the target is area.left, area.top.
    pixman_image_composite32(op, tinted.get(), solid(1, 1, 1, tint.a, false).get(), canvas.get(), 0,
                             0, 0, 0, area.left, area.top, area.width(), area.height());
}

// --- fixtures -----------------------------------------------------------------------------------

// Premultiplied noise: any alpha, colours at most alpha; `bright` leans towards full channels
// so that adding saturates.
PixelImage noise(int width, int height, unsigned seed, bool bright = false) {
    // Seeded, so equal arguments give equal pixels. The tests lean on this to draw twice over the
    // same background and to rebuild it later.
    std::mt19937 random(seed);
    PixelImage image(width, height);
    for (std::uint32_t& pixel : image.pixels) {
        // Bright pixels have alpha 160 to 255 and colours from half the alpha up to all of it:
        // alpha 200 goes with colours of 100 to 200. Two such alphas always add to more than 255.
        const auto a = static_cast<std::uint32_t>(
            std::uniform_int_distribution<int>(bright ? 160 : 0, 255)(random));
        auto colour = [&] {
            return static_cast<std::uint32_t>(std::uniform_int_distribution<int>(
                bright ? static_cast<int>(a) / 2 : 0, static_cast<int>(a))(random));
        };
        pixel = a << 24 | colour() << 16 | colour() << 8 | colour();
    }
    return image;
}

// What compare found: the largest gap in any one channel, and the first pixel that showed it.
// `where` stays empty when the images are equal.
struct Difference {
    int largest = 0;
    std::string where;
    bool premultiplied = true;
};

// Walks the bounds of `got`, so `expected` must be at least as large.
Difference compare(const PixelImage& got, const PixelImage& expected) {
    Difference d;
    for (int y = 0; y < got.height; ++y) {
        for (int x = 0; x < got.width; ++x) {
            const std::uint32_t g = got.row(y)[x], e = expected.row(y)[x];
            // Blue, green, red and alpha in turn, from the lowest byte up.
            for (int shift = 0; shift < 32; shift += 8) {
                const int difference = std::abs(channel(g, shift) - channel(e, shift));
                if (difference > d.largest) {
                    d.largest = difference;
                    d.where = std::to_string(x) + "," + std::to_string(y) + ": " + hex(g) +
                              " against " + hex(e);
                }
            }
            // Only the drawn image is checked here, not the expected one: a colour above its alpha
            // is not a valid premultiplied pixel.
            if (red_of(g) > alpha_of(g) || green_of(g) > alpha_of(g) || blue_of(g) > alpha_of(g)) {
                d.premultiplied = false;
            }
        }
    }
    return d;
}

constexpr int target_width = 48, target_height = 40;

// One picture to place: `region` is in texels, `destination` is where it goes before `transform`
// is applied, and `clip` is in target pixels and covers the whole target unless a case narrows it
// to a band.
struct Drawing {
    std::string name;
    PixelImage texture;
    Rectangle region;
    Rectangle destination;
    Affine2D transform;
    PixelBox clip{0, 0, target_width, target_height};
};

// Draws `drawing` both ways over the same noise and compares.
Difference draw_both(const Drawing& drawing, const Colour& tint, Blend blend, bool opaque) {
    // Adding gets the bright background, so that sums run past 255 and saturation is compared too.
    // The copy is taken before either way has drawn, so both start from the same pixels.
    PixelImage ours = noise(target_width, target_height, 7, blend == Blend::Additive);
    PixelImage theirs = ours;
    const Canvas canvas{ours.pixels.data(), ours.width, ours.height, ours.width};
    composite_picture(canvas, drawing.clip, PictureSource{&drawing.texture, opaque, drawing.region},
                      drawing.destination, drawing.transform, tint, blend, Fill{});
    pixman_picture(theirs, drawing.clip, drawing.texture, opaque, drawing.region,
                   drawing.destination, drawing.transform, tint, blend);
    return compare(ours, theirs);
}

// Read from right to left: scale, turn, then move. A destination centred on the origin, such as
// {-8, -8, 16, 16}, therefore turns about its own middle, which ends up at x, y.
Affine2D turned(double degrees, double scale, double x, double y) {
    return Affine2D::translation(x, y) * Affine2D::rotation_degrees(degrees) *
           Affine2D::scaling(scale, scale);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. Each region must lie within its texture, because pixman_picture views the
// texels in place.
const Drawing drawings[] = {
    {"whole_pixel_shift",
     noise(20, 14, 1),
     {0, 0, 20, 14},
     {0, 0, 20, 14},
     Affine2D::translation(9, 13)},
    {"shift_past_the_left_edge", noise(20, 14, 2), {0, 0, 20, 14}, {-6, 30, 20, 14}, {}},
    {"scaled_up", noise(12, 9, 3), {0, 0, 12, 9}, {2.3f, 1.7f, 41, 29}, {}},
    {"scaled_down", noise(40, 36, 4), {0, 0, 40, 36}, {3, 2, 13, 9.5f}, {}},
    // A zoom pulse: texels land on consecutive pixels, but for a step now and then.
    {"scaled_near_one", noise(44, 30, 14), {0, 0, 44, 30}, {1.4f, 2.2f, 44.1f, 30.05f}, {}},
    {"scaled_near_one_past_the_edges",
     noise(44, 30, 15),
     {0, 0, 44, 30},
     {-5.5f, 20.7f, 56.2f, 30.1f},
     {}},
    {"turned_and_scaled",
     noise(16, 16, 5),
     {0, 0, 16, 16},
     {-8, -8, 16, 16},
     turned(30, 1.7, 24, 20)},
    {"turned_past_the_corner",
     noise(16, 12, 6),
     {0, 0, 16, 12},
     {-8, -6, 16, 12},
     turned(-115, 2.3, 3, 36)},
    {"mirrored",
     noise(16, 12, 7),
     {0, 0, 16, 12},
     {0, 0, 30, 20},
     Affine2D::translation(40, 5) * Affine2D::scaling(-1, 1)},
    {"turned_in_a_band",
     noise(16, 16, 8),
     {0, 0, 16, 16},
     {-8, -8, 16, 16},
     turned(47, 1.9, 20, 18),
     PixelBox{0, 7, target_width, 19}},
    {"scaled_in_a_band",
     noise(12, 9, 9),
     {0, 0, 12, 9},
     {-5, 4.5f, 41, 29},
     {},
     PixelBox{0, 11, target_width, 23}},
    {"sub_rectangle_turned",
     noise(24, 20, 10),
     {3.5f, 2.25f, 9, 7},
     {-10, -8, 20, 16},
     turned(12, 1.1, 24, 20)},
    {"sub_rectangle_scaled", noise(24, 20, 11), {5, 4, 10, 8}, {4, 4, 31, 23}, {}},
    // Scales whose groups of eight pixels repeat or skip a few texels.
    {"scaled_up_a_third", noise(31, 23, 16), {0, 0, 31, 23}, {0.6f, 1.3f, 41.3f, 30.7f}, {}},
    {"scaled_down_a_quarter", noise(61, 47, 17), {0, 0, 61, 47}, {-2.2f, 0.4f, 45.9f, 35.1f}, {}},
    {"scaled_up_a_half_past_the_edges",
     noise(33, 21, 18),
     {0, 0, 33, 21},
     {-7.3f, -3.9f, 49.6f, 31.4f},
     {}},
    {"one_texel_scaled", noise(1, 1, 12), {0, 0, 1, 1}, {10, 10, 17, 13}, {}},
    {"one_texel_turned", noise(1, 1, 13), {0, 0, 1, 1}, {-6, -6, 12, 12}, turned(33, 1, 20, 20)},
};

// Colours are not premultiplied here. Between them the tints use the alpha pass of pixman_picture
// alone, neither pass, the colour pass alone, and both together.
const Colour tints[] = {
    {1, 1, 1, 0.6f},           // white, see-through
    {1, 1, 1, 1},              // white: only turned pictures leave pixman
    {0.9f, 0.4f, 0.2f, 1},     // coloured
    {0.3f, 0.8f, 0.65f, 0.5f}  // coloured at half alpha
};

using Combination = std::tuple<int, int, Blend, bool>;
// The two integers are indices into `drawings` and `tints`, followed by the blend and whether the
// texture is read as opaque.
class SampledPictures : public ::testing::TestWithParam<Combination> {};

TEST_P(SampledPictures, MatchPixmanWithinTwoLevels) {
    const auto [drawing, tint, blend, opaque] = GetParam();
    const Difference d = draw_both(drawings[drawing], tints[tint], blend, opaque);
    // Two levels leave room for the reference rounding once in each of its passes, where a single
    // pass rounds at other points.
    EXPECT_LE(d.largest, 2) << d.where;
    EXPECT_TRUE(d.premultiplied);
}

INSTANTIATE_TEST_SUITE_P(
    Sampler, SampledPictures,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(drawings))),
                       ::testing::Range(0, static_cast<int>(std::size(tints))),
                       ::testing::Values(Blend::Alpha, Blend::Additive), ::testing::Bool()),
    [](const auto& info) {
        // All four parameters go into the name, as in scaled_up_tint2_add_opaque, because
        // googletest needs each name in a suite to be unique.
        const Combination& c = info.param;
        return drawings[std::get<0>(c)].name + "_tint" + std::to_string(std::get<1>(c)) +
               (std::get<2>(c) == Blend::Additive ? "_add" : "_over") +
               (std::get<3>(c) ? "_opaque" : "");
    });

// Compared for exact equality, with no tolerance: even a blend that only rounded the background
// differently would fail.
TEST(SampledPictureEdges, ZeroTintAlphaDrawsNothing) {
    for (const Drawing& drawing : drawings) {
        PixelImage target = noise(target_width, target_height, 3);
        const PixelImage before = target;
        const Canvas canvas{target.pixels.data(), target.width, target.height, target.width};
        composite_picture(
            canvas, drawing.clip, PictureSource{&drawing.texture, false, drawing.region},
            drawing.destination, drawing.transform, Colour{0.5f, 1, 0.2f, 0}, Blend::Alpha, Fill{});
        EXPECT_EQ(target.pixels, before.pixels) << drawing.name;
    }
}

// A turned picture is transparent beyond its edges: what lies under the corners of its box
// stays exactly as it was, while its middle shows the tinted texture.
TEST(SampledPictureEdges, TurnedPictureLeavesItsBoxCornersAlone) {
    // The 10-pixel square grows to 25 and turns by 45 degrees about 20,20, so its points reach
    // 12.5 * 1.414, about 17.7, from the middle and its box spans roughly 2.3 to 37.7. Pixel 4,4
    // is inside that box, but 15.5 away on both axes, well outside the slanted square.
    PixelImage target = filled_image(40, 40, 0xff204060u);
    const PixelImage texture = filled_image(10, 10, white);
    const Canvas canvas{target.pixels.data(), 40, 40, 40};
    composite_picture(canvas, canvas.bounds(), PictureSource{&texture, true, {0, 0, 10, 10}},
                      {-5, -5, 10, 10}, turned(45, 2.5, 20, 20), Colour{1, 0, 0, 1}, Blend::Alpha,
                      Fill{});
    EXPECT_EQ(target.row(20)[20], 0xffff0000u);
    for (const Point corner : {Point{4, 4}, Point{35, 4}, Point{4, 35}, Point{35, 35}}) {
        EXPECT_EQ(target.row(corner.y)[corner.x], 0xff204060u) << corner.x << "," << corner.y;
    }
}

// --- the sampler's own ways against each other ------------------------------------------------

struct Placement {
    // The input for calling sample_picture directly, without composite_picture: a texture size,
    // the map from texels to target pixels, and the box that may be drawn.
    std::string name;
    int texel_width, texel_height;
    Affine2D to_target;  // texels to target pixels
    PixelBox area;
    // Switched off only for the turned placement, in line with the padding choice in
    // pixman_picture.
    bool clamp_edges = true;
};

// Odd widths, so that every row ends in a short group; areas cut by bands and placements past
// the target's edges.
const Placement placements[] = {
    {"four_times_up", 9, 7, {4, 0, 0, 4, 1, 2}, {0, 0, 47, 39}},
    {"four_times_up_in_a_band", 9, 7, {4, 0, 0, 4, -3.5, 1.25}, {3, 13, 44, 27}},
    {"two_and_a_half_times_up", 13, 11, {2.5, 0, 0, 2.7, -4.2, -6.1}, {0, 0, 47, 39}},
    {"up_across_down_along", 5, 61, {9.1, 0, 0, 0.45, 0.3, 0.7}, {1, 0, 46, 33}},
    {"one_third_up", 37, 29, {1.33, 0, 0, 1.29, 0.4, 0.2}, {0, 0, 47, 39}},
    {"scaled_down", 73, 59, {0.61, 0, 0, 0.66, 1.5, 0.5}, {0, 1, 47, 38}},
    {"shifted", 21, 17, {1, 0, 0, 1, 5, -3}, {0, 0, 47, 39}},
    {"turned", 15, 13, {1.2, 0.7, -0.7, 1.2, 14, 3}, {0, 0, 47, 39}, false},
};

// One tint that changes nothing and one that has both colour and alpha to apply.
const Colour way_tints[] = {{1, 1, 1, 1}, {0.9f, 0.4f, 0.2f, 0.7f}};

// `drawn` keeps what sample_picture returned, so a test can tell a refused drawing from one that
// left the pixels alike.
struct Drawn {
    PixelImage target;
    bool drawn = false;
};

// Draws over the same seeded background on each call with the same blend, so two results that
// differ only in `ways` can be compared directly.
Drawn draw_way(const Placement& placement, const PixelImage& texels, bool opaque,
               const Colour& tint, Blend blend, const SamplerWays& ways) {
    Drawn d{noise(47, 39, 21, blend == Blend::Additive)};
    const Canvas canvas{d.target.pixels.data(), d.target.width, d.target.height, d.target.width};
    // The block only points at the texels, so `texels` has to outlive the call.
    const TexelBlock block{texels.pixels.data(), texels.width, texels.height, texels.width, opaque};
    d.drawn = sample_picture(canvas, placement.area, block, placement.to_target,
                             placement.clamp_edges, tint, blend, ways);
    return d;
}

// Transparent texels in runs, as a vignette's middle, between noise.
PixelImage patchy_noise(int width, int height, unsigned seed) {
    PixelImage image = noise(width, height, seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Clears cells 3 texels wide and 2 high along diagonals: row 0 loses columns 0 to 2
            // and 9 to 11, row 2 loses 6 to 8. Runs thus begin and end at different places from
            // one pair of rows to the next.
            if ((x / 3 + y / 2) % 3 == 0) {
                image.row(y)[x] = 0;
            }
        }
    }
    return image;
}

// The row loops built for the x86-64 baseline and for AVX2 give the same pixels, to the bit,
// in every way and at every edge.
TEST(SamplerWays, BaselineAndProcessorRowsDrawTheSamePixels) {
    // Without AVX2 both drawings would use the baseline rows, and the comparison would prove
    // nothing.
    if (!__builtin_cpu_supports("avx2")) {
        GTEST_SKIP() << "this processor runs the baseline rows only";
    }
    for (const Placement& placement : placements) {
        const PixelImage texels = patchy_noise(placement.texel_width, placement.texel_height, 5);
        for (const Colour& tint : way_tints) {
            for (const Blend blend : {Blend::Alpha, Blend::Additive}) {
                for (const bool opaque : {false, true}) {
                    for (const bool across_once : {false, true}) {
                        // The first member of SamplerWays forces the baseline rows, the second
                        // chooses blending texel rows across once. Only the first differs within a
                        // pair.
                        const Drawn best = draw_way(placement, texels, opaque, tint, blend,
                                                    SamplerWays{false, across_once});
                        const Drawn baseline = draw_way(placement, texels, opaque, tint, blend,
                                                        SamplerWays{true, across_once});
                        // Had neither call drawn, both targets would still hold the same
                        // background and the comparison below would pass.
                        ASSERT_TRUE(best.drawn && baseline.drawn) << placement.name;
                        const Difference d = compare(best.target, baseline.target);
                        EXPECT_EQ(d.largest, 0) << placement.name << " " << d.where;
                    }
                }
            }
        }
    }
}

// A picture scaled up two times or more, its texel rows blended across once for the target
// rows they serve, stays within two levels of the row-by-row drawing (the sample itself within
// one: the same two roundings in the other order; the tint and the blend may carry it one
// further), leaves the pixels outside its area alone and keeps pixels premultiplied.
TEST(SamplerWays, TexelRowsBlendedAcrossOnceMatchTheRowByRowDrawing) {
    for (const Placement& placement : placements) {
        const PixelImage texels = patchy_noise(placement.texel_width, placement.texel_height, 9);
        for (const Colour& tint : way_tints) {
            for (const Blend blend : {Blend::Alpha, Blend::Additive}) {
                for (const bool opaque : {false, true}) {
                    const Drawn once =
                        draw_way(placement, texels, opaque, tint, blend, SamplerWays{false, true});
                    const Drawn by_row =
                        draw_way(placement, texels, opaque, tint, blend, SamplerWays{false, false});
                    const Difference d = compare(once.target, by_row.target);
                    EXPECT_LE(d.largest, 2) << placement.name << " " << d.where;
                    EXPECT_TRUE(d.premultiplied) << placement.name;
                    // The background draw_way started from, made again: size, seed and brightness
                    // must stay equal to those in draw_way.
                    const PixelImage before = noise(47, 39, 21, blend == Blend::Additive);
                    for (int y = 0; y < 39; ++y) {
                        for (int x = 0; x < 47; ++x) {
                            const PixelBox& a = placement.area;
                            // The area's right and bottom are exclusive: for {3, 13, 44, 27}
                            // columns 0 to 2 and 44 to 46 must be untouched.
                            if (x < a.left || x >= a.right || y < a.top || y >= a.bottom) {
                                ASSERT_EQ(once.target.row(y)[x], before.row(y)[x])
                                    << placement.name << " " << x << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
}

// Fully transparent texels are skipped, not blended: the pixels under them keep their exact
// values, even where they are not validly premultiplied.
TEST(SamplerWays, TransparentTexelsLeaveEvenOddPixelsAsTheyWere) {
    for (const Placement& placement : placements) {
        const PixelImage clear = filled_image(placement.texel_width, placement.texel_height, 0);
        for (const bool across_once : {false, true}) {
            // Alpha is 32 while red is 255, so a blend that clamps or rounds the pixel would show.
            PixelImage target = filled_image(47, 39, 0x20ff80c0u);  // colours above alpha
            const Canvas canvas{target.pixels.data(), 47, 39, 47};
            const TexelBlock block{clear.pixels.data(), clear.width, clear.height, clear.width,
                                   false};
            // The tint's alpha is 0.8, so it is the texels' own zero alpha that leaves nothing to
            // draw, not a tint that hides the picture.
            ASSERT_TRUE(sample_picture(canvas, placement.area, block, placement.to_target,
                                       placement.clamp_edges, Colour{0.5f, 1, 1, 0.8f},
                                       Blend::Alpha, SamplerWays{false, across_once}));
            EXPECT_EQ(target.pixels, filled_image(47, 39, 0x20ff80c0u).pixels) << placement.name;
        }
    }
}

}  // namespace
}  // namespace tavo::render
