// The fixture helper: an object tree drawn to a PNG file.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/render_tree.hpp"

namespace tavo {
namespace {

TEST(RenderTree, WritesAFixtureAsPng) {
    // The process id in the name keeps test runs going on at the same time from sharing a file.
    std::filesystem::path png =
        std::filesystem::temp_directory_path() / ("tavo-tree-" + std::to_string(getpid()) + ".png");
    std::string error;
    // Anchors 0 to 0.5 make the red image fill the left half, columns 0..9 of 20.
    ASSERT_TRUE(testing::render_tree_to_png(R"({"objects": [{"name": "Canvas",
        "components": [{"type": "Canvas"}], "children": [{"name": "Red",
        "rect": {"anchor_min": [0, 0], "anchor_max": [0.5, 1], "size_delta": [0, 0]},
        "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 1]}}]}]}]})",
                                            20, 10, png, error))
        << error;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    // Cairo reports a failed load through the surface's status, not by a null pointer.
    ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 20);
    // The stride counts bytes and may include padding, so row 5 is found through it and not from
    // the width.
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        cairo_image_surface_get_data(surface) + 5 * cairo_image_surface_get_stride(surface));
    EXPECT_EQ(row[2], 0xffff0000u);
    EXPECT_EQ(row[17], 0xff000000u);
    cairo_surface_destroy(surface);
    // Must come before the failing call, so that the last check proves it wrote no file.
    std::filesystem::remove(png);

    EXPECT_FALSE(testing::render_tree_to_png(
        R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})", 20, 10, png, error));
    EXPECT_NE(error.find("unknown component type"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace
}  // namespace tavo
