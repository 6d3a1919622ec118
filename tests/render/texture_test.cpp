#include "platform/render/texture.hpp"

#include <gtest/gtest.h>

#include "platform/render/material.hpp"
#include "platform/render/sprite.hpp"
#include "tests/render/render_fixtures.hpp"

namespace tavo::render {
namespace {

using namespace testing;

TEST(Texture, KnowsWhenEveryPixelIsOpaque) {
    EXPECT_TRUE(solid_texture(3, 3, red)->opaque());
    EXPECT_FALSE(solid_texture(3, 3, 0x80800000u)->opaque());
    PixelImage one_hole = filled_image(3, 3, red);
    one_hole.row(2)[2] = 0xfe000000u;
    EXPECT_FALSE(Texture::from_image(one_hole)->opaque());
    EXPECT_FALSE(Texture::from_image({})->opaque());
}

// Places the picture at one size frame after frame until the copy handed out is its own.
struct PlacedLoop {
    PlacedLoop(ScaledTextureCache& cache, const TextureHandle& texture, const Rectangle& region,
               int size) {
        while (requests < 100) {
            cache.next_frame();
            ++requests;
            if (cache.placed(texture, region, size, size).exact) {
                return;
            }
        }
    }
    int requests = 0;  // frames placed, the exact one included
};

TEST(ScaledTextureCache, ScalesOncePerSizeAndForgetsUnusedSizes) {
    ScaledTextureCache cache(1);
    auto texture = quadrant_texture(8);
    const Rectangle whole{0, 0, 8, 8};
    auto a = cache.scaled(texture, whole, 4, 4);
    auto b = cache.scaled(texture, whole, 4, 4);
    EXPECT_EQ(a, b);
    EXPECT_EQ(cache.scalings(), 1u);
    EXPECT_EQ(cache.scaled(texture, whole, 8, 8), texture);  // already that size
    EXPECT_EQ(cache.scalings(), 1u);
    cache.scaled(texture, whole, 16, 16);
    EXPECT_EQ(cache.scalings(), 2u);
    cache.next_frame();
    cache.scaled(texture, whole, 4, 4);
    cache.next_frame();
    cache.next_frame();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.scaled(texture, whole, 0, 4), nullptr);
    EXPECT_EQ(cache.scaled(nullptr, whole, 4, 4), nullptr);
}

TEST(ScaledTextureCache, ScaledRegionKeepsItsOwnTexelsAtItsEdges) {
    // The green quarter of the atlas, blown up: no red or blue creeps in from its neighbours.
    ScaledTextureCache cache;
    auto scaled = cache.scaled(quadrant_texture(8), {4, 0, 4, 4}, 40, 40);
    for (std::uint32_t p : scaled->image().pixels) {
        ASSERT_EQ(p, green);
    }
    // Shrunk, the quadrants average at their meeting lines only.
    auto small = cache.scaled(quadrant_texture(64), {0, 0, 64, 64}, 8, 8);
    EXPECT_EQ(small->image().row(0)[0], red);
    EXPECT_EQ(small->image().row(7)[7], white);
}

TEST(ScaledTextureCache, ZoomingPictureDrawsFromOneCopyUntilItsSizeSettles) {
    ScaledTextureCache cache(2);
    auto texture = quadrant_texture(64);
    const Rectangle whole{0, 0, 64, 64};
    // First placement: an exact copy.
    auto first = cache.placed(texture, whole, 40, 40);
    ASSERT_TRUE(first.texture);
    EXPECT_TRUE(first.exact);
    EXPECT_EQ(first.texture->width(), 40);
    // A zoom through nearby sizes, one a frame: the same copy, drawn through the transform.
    for (int size = 41; size <= 44; ++size) {
        cache.next_frame();
        auto zoomed = cache.placed(texture, whole, size, size);
        EXPECT_EQ(zoomed.texture, first.texture) << size;
        EXPECT_FALSE(zoomed.exact) << size;
    }
    EXPECT_EQ(cache.scalings(), 1u);
    // Back at the copy's own size it is exact again.
    EXPECT_TRUE(cache.placed(texture, whole, 40, 40).exact);
    // A size held for steady_frames frames running gets its own copy.
    PlacedLoop settle{cache, texture, whole, 43};
    EXPECT_EQ(settle.requests, ScaledTextureCache::steady_frames);
    EXPECT_EQ(cache.scalings(), 2u);
    // A size more than an eighth away is scaled at once.
    cache.next_frame();
    auto far = cache.placed(texture, whole, 60, 60);
    EXPECT_TRUE(far.exact);
    EXPECT_EQ(far.texture->width(), 60);
    EXPECT_EQ(cache.scalings(), 3u);
    // Copies not drawn from for keep_frames frames are forgotten: the cache stays small.
    for (int i = 0; i < 3; ++i) {
        cache.next_frame();
        cache.placed(texture, whole, 60, 60);
    }
    EXPECT_EQ(cache.size(), 1u);
    // Another region of the same texture never borrows this region's copies.
    auto quarter = cache.placed(texture, {0, 0, 32, 32}, 60, 60);
    EXPECT_TRUE(quarter.exact);
    EXPECT_EQ(quarter.texture->image().row(30)[30], red);
    EXPECT_FALSE(cache.placed(nullptr, whole, 4, 4).texture);
    EXPECT_FALSE(cache.placed(texture, whole, 0, 4).texture);
    EXPECT_EQ(cache.placed(texture, whole, 64, 64).texture, texture);  // already that size
}

// A photo pulsing on every beat: up to a held peak and back to rest, again and again. Both
// copies live through the beats between, so only the first pulse scales anything.
TEST(ScaledTextureCache, PulsingPictureScalesEachSizeOnce) {
    ScaledTextureCache cache;
    auto texture = quadrant_texture(64);
    const Rectangle whole{0, 0, 64, 64};
    for (int beat = 0; beat < 4; ++beat) {
        SCOPED_TRACE(beat);
        PlacedLoop rest{cache, texture, whole, 40};
        PlacedLoop peak{cache, texture, whole, 43};
        for (int frame = 0; frame < 6; ++frame) {  // the rest of the beat at rest
            cache.next_frame();
            EXPECT_TRUE(cache.placed(texture, whole, 40, 40).exact);
        }
    }
    EXPECT_EQ(cache.scalings(), 2u);
    EXPECT_EQ(cache.size(), 2u);
}

TEST(ScaledTextureCache, ForgetsTexturesThatAreGone) {
    ScaledTextureCache cache;
    auto texture = quadrant_texture(8);
    cache.scaled(texture, {0, 0, 8, 8}, 4, 4);
    texture.reset();
    cache.next_frame();
    EXPECT_EQ(cache.size(), 0u);
}

struct SpriteCase {
    std::string name;
    friend void PrintTo(const SpriteCase& c, std::ostream* out) { *out << c.name; }
    Rectangle rectangle;
    bool usable;
};

class SpriteRectangles : public ::testing::TestWithParam<SpriteCase> {};

TEST_P(SpriteRectangles, MustLieInsideTheirTexture) {
    Sprite sprite{solid_texture(16, 8, red), GetParam().rectangle};
    EXPECT_EQ(sprite.problem().empty(), GetParam().usable) << sprite.problem();
}

INSTANTIATE_TEST_SUITE_P(Sprite, SpriteRectangles,
                         ::testing::Values(SpriteCase{"whole", {0, 0, 16, 8}, true},
                                           SpriteCase{"inner", {4, 2, 8, 4}, true},
                                           SpriteCase{"past_right", {10, 0, 8, 8}, false},
                                           SpriteCase{"past_bottom", {0, 4, 4, 5}, false},
                                           SpriteCase{"negative", {-1, 0, 4, 4}, false},
                                           SpriteCase{"zero_size", {0, 0, 0, 4}, false}),
                         [](const auto& info) { return info.param.name; });

TEST(Sprite, PivotPlacesItsBoundsInUnits) {
    Sprite sprite{solid_texture(200, 100, red), {0, 0, 200, 100}, {0.5f, 1.0f}, 100};
    EXPECT_EQ(sprite.bounds_in_units(), (Rectangle{-1, -1, 2, 1}));
    EXPECT_FALSE(Sprite{}.problem().empty());
}

TEST(Material, TintPrefersTintColourThenColour) {
    Material material;
    EXPECT_EQ(material.tint(), Colour{});
    material.set_colour("_Color", {0, 1, 0, 1});
    EXPECT_EQ(material.tint(), (Colour{0, 1, 0, 1}));
    material.set_colour("_TintColor", {1, 0, 0, 0.5f});
    EXPECT_EQ(material.tint(), (Colour{1, 0, 0, 0.5f}));
    EXPECT_EQ(material.blend(), Blend::Alpha);
    material.kind = MaterialKind::Additive;
    EXPECT_EQ(material.blend(), Blend::Additive);
}

struct AspectCase {
    std::string name;
    Rectangle box;
    float aspect;
    Rectangle expected;
    friend void PrintTo(const AspectCase& c, std::ostream* out) { *out << c.name; }
};

class PreserveAspect : public ::testing::TestWithParam<AspectCase> {};

TEST_P(PreserveAspect, FitsWholeAndCentred) {
    EXPECT_EQ(fit_preserving_aspect(GetParam().box, GetParam().aspect), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    DrawList, PreserveAspect,
    ::testing::Values(AspectCase{"wide_in_tall", {0, 0, 100, 200}, 2.0f, {0, 75, 100, 50}},
                      AspectCase{"tall_in_wide", {10, 10, 200, 100}, 0.5f, {85, 10, 50, 100}},
                      AspectCase{"same_shape", {5, 5, 40, 20}, 2.0f, {5, 5, 40, 20}},
                      AspectCase{"no_aspect_keeps_box", {0, 0, 10, 10}, 0.0f, {0, 0, 10, 10}}),
    [](const auto& info) { return info.param.name; });

TEST(DrawList, SortsBackToFrontKeepingOrderAmongEqualDepths) {
    DrawList list;
    const float depths[] = {1, 5, 1, 3, 5};
    for (int i = 0; i < 5; ++i) {
        list.add(SolidRectangle{{static_cast<float>(i), 0, 1, 1}}).depth = depths[i];
    }
    list.sort_back_to_front();
    std::vector<float> order;
    for (const DrawItem& item : list.items) {
        order.push_back(std::get<SolidRectangle>(item.content).rectangle.x);
    }
    EXPECT_EQ(order, (std::vector<float>{1, 4, 3, 0, 2}));
}

}  // namespace
}  // namespace tavo::render
