// Size codes, recorded frame sizes and the preview's render-target sizes per screen width.
#include <gtest/gtest.h>

#include "template/output_sizes.hpp"

namespace tavo {
namespace {

struct ScreenCase {
    int width, height;
    std::array<PixelSize, 4> expected;  // codes "0", "1", "2", "3"
};

class PreviewTargetSizes : public ::testing::TestWithParam<ScreenCase> {};

// The position in the returned array is the size code, so the four entries are compared in the
// order "0" to "3" for one screen.
TEST_P(PreviewTargetSizes, FollowTheBandOfTheScreenWidth) {
    const ScreenCase& screen = GetParam();
    std::array<PixelSize, 4> sizes = preview_target_sizes(screen.width, screen.height);
    for (std::size_t code = 0; code < sizes.size(); ++code) {
        EXPECT_EQ(sizes[code], screen.expected[code])
            << "code " << code << ": " << sizes[code].width << "x" << sizes[code].height;
    }
}

// The widths sit on both sides of the band limits: 240 to 400 gives 320, 401 moves up to 480, and
// 1620 is the last width for 1440. Inside a band the target ignores the screen's height, so
// 960x1707 gives 720x1280. Outside the bands the screen's own numbers are used, and 4:5 drops the
// fraction: 239 x 1.25 = 298.75 becomes 298.
INSTANTIATE_TEST_SUITE_P(
    Bands, PreviewTargetSizes,
    ::testing::Values(
        // Narrower than every band: the screen itself.
        ScreenCase{239, 426, {{{239, 426}, {239, 298}, {239, 239}, {426, 239}}}},
        ScreenCase{240, 426, {{{320, 570}, {320, 400}, {320, 320}, {570, 320}}}},
        ScreenCase{400, 711, {{{320, 570}, {320, 400}, {320, 320}, {570, 320}}}},
        ScreenCase{401, 712, {{{480, 854}, {480, 600}, {480, 480}, {854, 480}}}},
        ScreenCase{720, 1280, {{{720, 1280}, {720, 900}, {720, 720}, {1280, 720}}}},
        ScreenCase{960, 1707, {{{720, 1280}, {720, 900}, {720, 720}, {1280, 720}}}},
        ScreenCase{1080, 1920, {{{1080, 1920}, {1080, 1350}, {1080, 1080}, {1920, 1080}}}},
        ScreenCase{1620, 2880, {{{1440, 2560}, {1440, 1800}, {1440, 1440}, {2560, 1440}}}},
        // Wider than every band: the screen itself, 4:5 truncated to whole pixels.
        ScreenCase{1621, 2882, {{{1621, 2882}, {1621, 2026}, {1621, 1621}, {2882, 1621}}}},
        ScreenCase{1800, 3200, {{{1800, 3200}, {1800, 2250}, {1800, 1800}, {3200, 1800}}}}));

// The quality is the short side of the frame. For 4:5 the height is exact, 360 x 1.25 = 450.
TEST(RecordedSize, EveryCodeAtEveryQuality) {
    struct Case {
        SizeCode code;
        PixelSize at_720, at_480, at_360;
    };
    const Case cases[] = {
        {SizeCode::portrait, {720, 1280}, {480, 854}, {360, 640}},
        {SizeCode::insta_portrait, {720, 900}, {480, 600}, {360, 450}},
        {SizeCode::square, {720, 720}, {480, 480}, {360, 360}},
        {SizeCode::landscape, {1280, 720}, {854, 480}, {640, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        EXPECT_EQ(recorded_size(c.code, 720), c.at_720);
        EXPECT_EQ(recorded_size(c.code, 480), c.at_480);
        EXPECT_EQ(recorded_size(c.code, 360), c.at_360);
    }
}

TEST(RecordedSize, OtherQualitiesHaveNoSize) {
    // The quality must match exactly: 719 is not rounded to 720 and the sign counts. 1080 is a
    // width for preview targets but not a recorded quality.
    for (int quality : {0, 1080, 719, -720}) {
        EXPECT_FALSE(recorded_size(SizeCode::portrait, quality)) << quality;
    }
}

TEST(SizeCodes, OnlyTheFourDigitsAreCodes) {
    EXPECT_EQ(parse_size_code("0"), SizeCode::portrait);
    EXPECT_EQ(parse_size_code("1"), SizeCode::insta_portrait);
    EXPECT_EQ(parse_size_code("2"), SizeCode::square);
    EXPECT_EQ(parse_size_code("3"), SizeCode::landscape);
    // Each of these is refused as a whole. " 0" and "00" would pass as zero if the text were read
    // as a number, so the digit itself has to be matched.
    for (const char* text : {"", "4", " 0", "00", "-1", "a"}) {
        EXPECT_FALSE(parse_size_code(text)) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace tavo
