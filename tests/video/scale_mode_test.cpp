/*
 * Checks where a video frame lands inside a display rectangle when it is stretched, cropped or
 * fitted. Each table row becomes one run of the same test body, which hands its mode, video size
 * and display to drawn_rect and compares the result with the rectangle in the row. Rows share no
 * state, so a new case needs only a new row.
 */
#include "platform/video/scale_mode.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

struct ScaleCase {
    // Becomes the end of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    ScaleMode mode;
    int video_width;
    int video_height;
    DisplayRect display;
    DisplayRect expected;
};

class DrawnRect : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(DrawnRect, PlacesTheFrame) {
    const ScaleCase& c = GetParam();
    const DisplayRect drawn = drawn_rect(c.mode, c.video_width, c.video_height, c.display);
    EXPECT_DOUBLE_EQ(drawn.x, c.expected.x);
    EXPECT_DOUBLE_EQ(drawn.y, c.expected.y);
    EXPECT_DOUBLE_EQ(drawn.width, c.expected.width);
    EXPECT_DOUBLE_EQ(drawn.height, c.expected.height);
}

// A 100 x 50 video in a 200 x 200 display could grow 2 times by width or 4 times by height.
// Fitting takes the smaller factor: 200 x 100, moved down by (200 - 100) / 2 = 50. Cropping takes
// the larger: 400 x 200, moved left by 100, hence the negative x.
INSTANTIATE_TEST_SUITE_P(
    Modes, DrawnRect,
    ::testing::Values(
        // A landscape video in a square display.
        ScaleCase{"StretchLandscape",
                  ScaleMode::StretchToFill,
                  100,
                  50,
                  {0, 0, 200, 200},
                  {0, 0, 200, 200}},
        ScaleCase{"CropLandscape",
                  ScaleMode::ScaleAndCrop,
                  100,
                  50,
                  {0, 0, 200, 200},
                  {-100, 0, 400, 200}},
        ScaleCase{
            "FitLandscape", ScaleMode::ScaleToFit, 100, 50, {0, 0, 200, 200}, {0, 50, 200, 100}},
        // A portrait phone video in a landscape display that is not at the origin.
        ScaleCase{"StretchPortrait",
                  ScaleMode::StretchToFill,
                  720,
                  1280,
                  {10, 20, 1280, 720},
                  {10, 20, 1280, 720}},
        ScaleCase{"CropPortrait",
                  ScaleMode::ScaleAndCrop,
                  720,
                  1280,
                  {10, 20, 1280, 720},
                  {10, 20 + 360 - 1137.7777777777778, 1280, 2275.5555555555557}},
        ScaleCase{"FitPortrait",
                  ScaleMode::ScaleToFit,
                  720,
                  1280,
                  {10, 20, 1280, 720},
                  {10 + 640 - 202.5, 20, 405, 720}},
        // Same shape: every mode fills the display exactly.
        ScaleCase{"CropSameShape",
                  ScaleMode::ScaleAndCrop,
                  360,
                  640,
                  {0, 0, 720, 1280},
                  {0, 0, 720, 1280}},
        ScaleCase{
            "FitSameShape", ScaleMode::ScaleToFit, 360, 640, {0, 0, 720, 1280}, {0, 0, 720, 1280}},
        // Nothing to draw: an empty rectangle at the display's centre.
        ScaleCase{"EmptyVideo", ScaleMode::ScaleToFit, 0, 0, {0, 0, 100, 50}, {50, 25, 0, 0}},
        ScaleCase{"EmptyDisplay", ScaleMode::StretchToFill, 100, 50, {4, 6, 0, 0}, {4, 6, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavo
