// Soft backdrops: the blurred copy of a picture and the compositor drawing it enlarged.
#include "platform/render/blur.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/render/compositor.hpp"

namespace tavo::render {
namespace {

// Left half black, right half white, opaque.
PixelImage edge(int width, int height) {
    PixelImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.row(y)[x] = x < width / 2 ? 0xFF000000u : 0xFFFFFFFFu;
        }
    }
    return image;
}

int grey(std::uint32_t pixel) {
    return static_cast<int>((pixel >> 8) & 0xFF);
}

// Columns of a row where the grey lies strictly between black and white.
int soft_columns(const PixelImage& image, int y) {
    int soft = 0;
    for (int x = 0; x < image.width; ++x) {
        const int level = grey(image.row(y)[x]);
        soft += level > 8 && level < 247;
    }
    return soft;
}

TEST(Blur, TheCopyIsSmallSoftAndKeepsFlatColours) {
    const PixelImage sharp = edge(1080, 1920);
    const struct {
        float radius;
        int widest;  // the copy's width at most
    } cases[] = {{21.6f, 140}, {60, 50}, {1, 1080}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        const PixelImage soft = blurred_copy(sharp, {0, 0, 1080, 1920}, c.radius);
        ASSERT_FALSE(soft.empty());
        EXPECT_LE(soft.width, c.widest);
        EXPECT_NEAR(static_cast<double>(soft.height) / soft.width, 1920.0 / 1080, 0.05)
            << "the picture's proportions";
        const int middle = soft.height / 2;
        EXPECT_EQ(grey(soft.row(middle)[0]), 0) << "flat black stays black";
        EXPECT_EQ(grey(soft.row(middle)[soft.width - 1]), 255) << "flat white stays white";
        EXPECT_EQ(soft.row(middle)[0] >> 24, 0xFFu) << "opaque stays opaque";
        // Across the edge the levels climb step by step.
        EXPECT_GE(soft_columns(soft, middle), 2);
        for (int x = 1; x < soft.width; ++x) {
            EXPECT_GE(grey(soft.row(middle)[x]), grey(soft.row(middle)[x - 1])) << x;
        }
    }
    EXPECT_TRUE(blurred_copy(sharp, {0, 0, 0, 10}, 20).empty()) << "nothing of nothing";
    EXPECT_TRUE(blurred_copy(PixelImage{}, {0, 0, 10, 10}, 20).empty());
}

TEST(Blur, TheCompositorDrawsABlurredPictureSoftAcrossItsRadius) {
    // A 1080 x 1920 frame drawn over 720 x 1280 pixels, sharp and with a blur of 4 % of the
    // width (28.8 pixels): the edge spans a pixel or two sharp, about the radius soft.
    auto texture = Texture::from_image(edge(1080, 1920));
    Compositor compositor({}, 1);
    const struct {
        float blur;
        int least, most;  // soft columns across the edge
    } cases[] = {{0, 0, 2}, {28.8f, 20, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blur);
        PixelImage target(720, 1280);
        DrawList list;
        Picture picture{texture, {}, {0, 0, 720, 1280}, {1, 1, 1, 1}};
        picture.scale_once = false;
        picture.blur = c.blur;
        list.add(std::move(picture));
        compositor.render(list, target);
        compositor.next_frame();
        const int soft = soft_columns(target, 640);
        EXPECT_GE(soft, c.least);
        EXPECT_LE(soft, c.most);
        EXPECT_EQ(grey(target.row(640)[0]), 0);
        EXPECT_EQ(grey(target.row(640)[719]), 255);
    }
}

}  // namespace
}  // namespace tavo::render
