/*
 * Checks that images reach disk as PNG files and that frame buffers are reused. The file tests
 * each work in a folder of their own, and those that expect a file read it back through cairo. The
 * pool tests compare raw addresses to tell a reused buffer from a new one: a buffer is held
 * through a shared pointer and is free again once the last holder lets go. The compositor tests
 * expect the same of rendered frames.
 */
#include "platform/render/frame.hpp"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/render/compositor.hpp"
#include "tests/render/render_fixtures.hpp"

namespace tavo::render {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class FrameFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep test runs at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() /
                  ("tavo_render_frames_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that never reached TearDown may have left under the same name, as some
        // tests count the folder's entries.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(FrameFiles, PngHoldsThePixelsAndNoTemporaryRemains) {
    PixelImage image(3, 2);
    image.pixels = {red, green, blue, white, black, 0x00000000u};
    const fs::path path = folder_ / "shot.png";
    LogLines log;
    ASSERT_TRUE(write_png(image, path.string(), log.callback()));
    EXPECT_TRUE(log.lines.empty());
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    // On failure cairo returns a surface in an error state, not null, so the status is what tells;
    // the reads below need it good.
    ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(read), 3);
    ASSERT_EQ(cairo_image_surface_get_height(read), 2);
    const int stride = cairo_image_surface_get_stride(read);
    const unsigned char* data = cairo_image_surface_get_data(read);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // The stride is in bytes and can exceed the row's pixels, so it is added before the
            // cast to 32-bit pixels.
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            EXPECT_EQ(row[x], image.row(y)[x]) << x << "," << y;
        }
    }
    cairo_surface_destroy(read);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(FrameFiles, UnwritablePlaceLogsAndLeavesNothing) {
    LogLines log;
    const fs::path path = folder_ / "missing" / "shot.png";
    EXPECT_FALSE(write_png(filled_image(2, 2, red), path.string(), log.callback()));
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_FALSE(fs::exists(path));
    // An image without pixels fails too and adds its own line, making two in the same log.
    EXPECT_FALSE(write_png(PixelImage{}, (folder_ / "empty.png").string(), log.callback()));
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(FrameFiles, ExistingFileIsReplacedWhole) {
    const fs::path path = folder_ / "shot.png";
    ASSERT_TRUE(write_png(filled_image(4, 4, red), path.string()));
    ASSERT_TRUE(write_png(filled_image(2, 1, blue), path.string()));
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(read), 2);
    cairo_surface_destroy(read);
}

TEST(FramePool, RecyclesOnlyBuffersNobodyHolds) {
    FramePool pool;
    auto first = pool.acquire(4, 4);
    const PixelImage* address = first.get();
    auto second = pool.acquire(4, 4);
    EXPECT_NE(second.get(), address);  // the first is still held
    first.reset();
    auto third = pool.acquire(4, 4);
    EXPECT_EQ(third.get(), address);
    // 8 by 2 needs the same 16 pixels as 4 by 4, so the width is checked too.
    auto other_size = pool.acquire(8, 2);
    EXPECT_EQ(other_size->width, 8);
    EXPECT_EQ(other_size->pixels.size(), 16u);
}

TEST(FramePool, AsManyInFlightAsEverAllComeBack) {
    // Six frames out at once (a recorder's queue and its encoder): once back, all six are
    // reused rather than the oldest being dropped and allocated again.
    FramePool pool;
    std::vector<std::shared_ptr<PixelImage>> out;
    std::vector<const PixelImage*> addresses;
    for (int i = 0; i < 6; ++i) {
        out.push_back(pool.acquire(4, 4));
        addresses.push_back(out.back().get());
    }
    out.clear();
    // Nothing is released in this round, so six different buffers must come back.
    for (int i = 0; i < 6; ++i) {
        out.push_back(pool.acquire(4, 4));
        EXPECT_NE(std::find(addresses.begin(), addresses.end(), out.back().get()), addresses.end())
            << i;
    }
    EXPECT_EQ(pool.size(), 6u);
}

TEST(FramePool, RenderedFramesAreHandedOverWithoutCopies) {
    Compositor compositor({}, 2);
    DrawList list;
    list.clear = Colour{0, 1, 0, 1};
    auto frame = compositor.render_frame(list, 16, 8);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 16);
    EXPECT_EQ(frame->row(7)[15], green);
    const PixelImage* address = frame.get();
    auto held = frame;  // a recorder still holds it
    frame.reset();
    auto next = compositor.render_frame(list, 16, 8);
    EXPECT_NE(next.get(), address);
    held.reset();
    next.reset();
    // Both buffers are free now, and the first one is handed out again.
    EXPECT_EQ(compositor.render_frame(list, 16, 8).get(), address);
}

TEST(FramePool, FramesWithoutClearStartTransparent) {
    Compositor compositor({}, 1);
    DrawList clear;
    clear.clear = Colour{1, 0, 0, 1};
    // The result is dropped at once, so its buffer can come back with red still in it; the next
    // frame must not show that.
    compositor.render_frame(clear, 4, 4);
    auto frame = compositor.render_frame(DrawList{}, 4, 4);
    for (std::uint32_t p : frame->pixels) {
        EXPECT_EQ(p, 0u);
    }
}

}  // namespace
}  // namespace tavo::render
