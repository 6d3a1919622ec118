// Slideshows through the real executable: `tavo render --slideshow` with the bundled themes, the
// finished MP4 (codecs, size of the variant, as long as the theme), the photos cycling through
// the slots, the names and the date in the picture, and what it refuses.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/image/picture_fixture.hpp"
#include "tests/record/mp4_probe.hpp"
#include "tests/support/bundled_samples.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

const std::filesystem::path& build = testing::build_folder;

// Gives every test the same three photos, whose colours tell afterwards which photo a frame shows.
// Their `--photo` flags are collected once, in the order red, green, blue, and each render passes
// them all.
class SlideshowRender : public ::testing::Test {
  public:
    SlideshowRender() {
        // Three photos of one strong colour each: red, green, blue.
        const test::Colour colours[] = {{230, 20, 20, 255}, {20, 220, 30, 255}, {25, 40, 235, 255}};
        for (int i = 0; i < 3; ++i) {
            std::string path = (scratch_.path() / ("photo_" + std::to_string(i) + ".jpg")).string();
            const test::Colour& c = colours[i];
            // The same colour in all four quadrants makes a photo of one colour, so it does not
            // matter which part of it a slot crops.
            test::write_file(path, test::encode_jpeg(test::quadrants(320, 240, c, c, c, c)));
            photos_ += " --photo " + path;
        }
    }
    // Renders into the scratch folder and returns the exit code. Each call overwrites errors.txt,
    // so `errors()` tells of the latest render only and has to be read before the next one.
    int render(const std::string& flags, const std::string& out) {
        testing::CommandResult result = testing::run_command(
            (build / "tavo").string() + " render -y" + photos_ + " " + flags + " -o " +
            (scratch_.path() / out).string() + " 2>" + (scratch_.path() / "errors.txt").string());
        return result.exit_code;
    }
    std::string errors() {
        std::ifstream file(scratch_.path() / "errors.txt");
        return {std::istreambuf_iterator<char>(file), {}};
    }
    std::string file(const std::string& name) { return (scratch_.path() / name).string(); }

    TemporaryFolder scratch_;
    std::string photos_;
};

// Red, green or blue: the strongest channel of a pixel.
char colour_of(const testing::Rgb& pixel) {
    // Only the strongest channel counts, so the shifts that JPEG and video compression cause do no
    // harm. Red has to beat both others; otherwise a tie between green and blue goes to blue, and
    // a grey pixel reads as 'b'.
    if (pixel.red > pixel.green && pixel.red > pixel.blue) {
        return 'r';
    }
    return pixel.green > pixel.blue ? 'g' : 'b';
}

// Counts the pixels that differ clearly in a rectangle that includes x0 and y0 but not x1 and y1.
// The red and green differences are added: 40 and 25 make 65 and count, 30 and 30 make 60 and do
// not. The margin keeps compression noise out of the count.
int differing_pixels(const testing::DecodedPicture& a, const testing::DecodedPicture& b, int x0,
                     int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const testing::Rgb& p = a.at(x, y);
            const testing::Rgb& q = b.at(x, y);
            count += std::abs(p.red - q.red) + std::abs(p.green - q.green) > 60;
        }
    }
    return count;
}

// Checks the finished file. The picture may miss the expected length by one frame at 30 a second
// plus a millisecond, the sound by a tenth of a second. A missing stream ends only this helper,
// and the calling test goes on.
void expect_video(const std::string& path, int width, int height, double seconds) {
    testing::ProbedFile probed = testing::probe_mp4(path);
    const testing::ProbedStream* video = probed.find("video");
    const testing::ProbedStream* audio = probed.find("audio");
    ASSERT_TRUE(video && audio) << path;
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(audio->codec, "aac");
    EXPECT_EQ(video->width, width);
    EXPECT_EQ(video->height, height);
    EXPECT_NEAR(video->duration_seconds, seconds, 1.0 / 30 + 1e-3) << path;
    EXPECT_NEAR(audio->duration_seconds, seconds, 0.1) << path;
}

TEST_F(SlideshowRender, AMovieThemeCyclesThePhotosUnderTheNamesAndTheDate) {
    ASSERT_EQ(render("--slideshow BirthdayWishes --name Maya --day 5 --month 3", "a.mp4"), 0)
        << errors();
    // 3 s of opening, 3 photos of 3 s, 3 s of ending.
    expect_video(file("a.mp4"), 720, 1280, 15);
    // The card's photo, at the middle of each photo's time.
    std::string seen;
    for (double t : {4.5, 7.5, 10.5}) {
        // Time turned into a frame number: 4.5 s is frame 135, 7.5 s is 225 and 10.5 s is 315, one
        // in the middle of each photo's three seconds.
        testing::DecodedPicture picture =
            testing::decode_picture(file("a.mp4"), static_cast<int>(t * 30));
        seen += colour_of(picture.at(360, 580));
    }
    EXPECT_EQ(seen, "rgb");

    ASSERT_EQ(render("--slideshow BirthdayWishes --name Alexandrina --day 28 --month 11", "b.mp4"),
              0)
        << errors();
    // The same frame of both films, 4.5 s in, so both show the first photo and only the texts
    // should differ. The last comparison, inside the photo, is the control: a shift of the whole
    // picture would fail there.
    testing::DecodedPicture a = testing::decode_picture(file("a.mp4"), 135);
    testing::DecodedPicture b = testing::decode_picture(file("b.mp4"), 135);
    EXPECT_GT(differing_pixels(a, b, 60, 1100, 660, 1220), 200) << "the name";
    EXPECT_GT(differing_pixels(a, b, 500, 140, 700, 330), 200) << "the day and the month";
    EXPECT_LT(differing_pixels(a, b, 300, 520, 420, 640), 50) << "the same photo";
}

TEST_F(SlideshowRender, AStoryThemeExportsEachOrientationAtItsSize) {
    struct Case {
        const char* orientation;
        int width, height;
    } cases[] = {{"square", 720, 720}, {"portrait", 720, 1280}, {"landscape", 1280, 720}};
    for (const Case& each : cases) {
        std::string out = std::string(each.orientation) + ".mp4";
        ASSERT_EQ(render(std::string("--slideshow StoryFilmStrip --name Weekend --orientation ") +
                             each.orientation,
                         out),
                  0)
            << errors();
        expect_video(file(out), each.width, each.height, 8);
        // The middle frame of the strip shows the second photo once all have arrived.
        testing::DecodedPicture picture = testing::decode_picture(file(out), 7 * 30);
        EXPECT_EQ(colour_of(picture.at(each.width / 2, each.height / 2)), 'g') << each.orientation;
    }
}

TEST_F(SlideshowRender, TheBlackVariantOfAStoryTheme) {
    ASSERT_EQ(render("--slideshow StoryPolaroid --black --orientation landscape", "black.mp4"), 0)
        << errors();
    expect_video(file("black.mp4"), 1280, 720, 8);
    // Two seconds in, near the lower left corner of the 1280 by 720 picture, away from the middle.
    // A sum under 90 means less than 30 a channel on average.
    testing::Rgb corner = testing::decode_picture(file("black.mp4"), 60).at(20, 700);
    EXPECT_LT(corner.red + corner.green + corner.blue, 90) << "black paper";
}

TEST_F(SlideshowRender, WhatCannotBeMadeIsRefusedBeforeRendering) {
    // Each case is well formed as a command but cannot be carried out, which gives exit code 1.
    // The song in the last one is the executable itself: a file that exists but holds no sound, so
    // it is refused for its content and not for a missing path.
    struct Case {
        std::string flags;
        std::string message;
    } cases[] = {
        {"--slideshow NoSuchTheme", "holds no theme NoSuchTheme"},
        {"--slideshow StoryFilmStrip --black", "has no black variants"},
        {"--slideshow BirthdayWishes --black", "is a movie theme, without black variants"},
        {"--slideshow TravelJournal --name a --name b --name c",
         "shows 2 name text(s); 3 --name given"},
        {"--slideshow BirthdayWishes --song " + (build / "tavo").string(), "song"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(render(each.flags, "refused.mp4"), 1) << each.flags;
        EXPECT_NE(errors().find(each.message), std::string::npos) << each.flags << ": " << errors();
        // No output file may be left behind, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(file("refused.mp4"))) << each.flags;
    }
    // A value outside an option's range gives exit code 2 instead, as an error in the command
    // itself.
    EXPECT_EQ(render("--slideshow BirthdayWishes --day 32", "refused.mp4"), 2);
    EXPECT_EQ(render("--slideshow StoryPolaroid --orientation round", "refused.mp4"), 2);
}

}  // namespace
}  // namespace tavo
