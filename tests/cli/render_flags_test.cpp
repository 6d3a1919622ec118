// The flags of `tavo render`: what they become, and the clear refusals of bad ones.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/render_command.hpp"
#include "tests/files/temporary_folder.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

// Calls the flag parser directly, with no process started. The input files hold a single "x":
// these tests need paths that exist, and the parser accepts them without their being real
// pictures, songs or archives.
class RenderFlags : public ::testing::Test {
  protected:
    RenderFlags() {
        for (const char* name : {"beats.zip", "a.png", "b.png", "song.mp3", "frame.zip"}) {
            std::ofstream(folder_.path() / name) << "x";
        }
        // The archive a run falls back on when it gives no --template, made to exist so that no
        // test is refused on its account.
        defaults_.archive = file("beats.zip");
    }
    std::string file(const char* name) const { return (folder_.path() / name).string(); }
    // Takes the flags that would follow `tavo render`, without the program or command name. An
    // empty result means a refusal, with the reason in error_; clearing error_ first keeps the
    // reason of an earlier call from passing for this one's.
    std::optional<RenderOptions> parse(std::vector<std::string> args) {
        error_.clear();
        return parse_render_flags(args, defaults_, error_);
    }
    TemporaryFolder folder_;
    RenderOptions defaults_;
    std::string error_;
};

// The values are chosen to differ from the defaults where the next test shows them (ratio code
// "0", quality "720", API 30), so a flag that was read but dropped would be noticed. Repeated
// --photo and --text flags add up, in the order given.
TEST_F(RenderFlags, EveryFlagReachesItsOption) {
    std::optional<RenderOptions> options = parse({"--photo",
                                                  file("a.png"),
                                                  "--photo",
                                                  file("b.png"),
                                                  "--song",
                                                  file("song.mp3"),
                                                  "--start",
                                                  "2.5",
                                                  "--end",
                                                  "12",
                                                  "--ratio",
                                                  "1:1",
                                                  "--quality",
                                                  "480",
                                                  "--filter",
                                                  "2",
                                                  "--transition",
                                                  "1",
                                                  "--text",
                                                  "Happy",
                                                  "--text",
                                                  "Birthday",
                                                  "--beat",
                                                  "7",
                                                  "--simulation",
                                                  "-3",
                                                  "--layer",
                                                  "2",
                                                  "--frame",
                                                  file("frame.zip") + "?Gold",
                                                  "--no-watermark",
                                                  "--api",
                                                  "24",
                                                  "--prefab",
                                                  "Neon",
                                                  "--seed",
                                                  "4294967295",
                                                  "-o",
                                                  file("out.mp4")});
    ASSERT_TRUE(options) << error_;
    EXPECT_EQ(options->photos.size(), 2u);
    // The ratio is kept as a code and not as text: 1:1 becomes "2", while a run without --ratio
    // has "0".
    EXPECT_EQ(options->size_code, "2");
    EXPECT_EQ(options->quality, "480");
    EXPECT_EQ(*options->start, 2.5);
    EXPECT_EQ(*options->end, 12);
    EXPECT_EQ(*options->filter, 2);
    EXPECT_EQ(*options->transition, 1);
    EXPECT_EQ(options->texts, (std::vector<std::string>{"Happy", "Birthday"}));
    EXPECT_EQ(*options->beat, 7);
    // A simulation may be negative, unlike a filter: `--filter -1` is refused further down as not
    // a whole number.
    EXPECT_EQ(*options->simulation, -3);
    EXPECT_EQ(*options->layer, 2);
    EXPECT_TRUE(options->no_watermark);
    EXPECT_EQ(options->api, 24);
    EXPECT_EQ(options->prefab, "Neon");
    // 4294967295 is the largest value that fits in 32 unsigned bits, so reading the seed through a
    // signed 32-bit integer would fail here.
    EXPECT_EQ(options->seed, 4294967295u);

    // The second argument is the length of the song in seconds, which gives the end time when no
    // --end was passed. Here --end 12 wins over the 30, so the end comes out as "12.000". Times
    // leave as text with three decimals.
    Json data = render_user_data(*options, 30);
    EXPECT_EQ(data["CurrentSize"], "2");
    EXPECT_EQ(data["AudioStartTime"], "2.500");
    EXPECT_EQ(data["AudioEndTime"], "12.000");
    EXPECT_EQ(data["IsVideo"], "0");
    EXPECT_EQ(data["imagesPath"].size(), 2u);
}

TEST_F(RenderFlags, WithoutTimesTheWholeSongAndWithoutASongTheTemplatesOwn) {
    std::optional<RenderOptions> options =
        parse({"--photo", file("a.png"), "--song", file("song.mp3"), "-o", file("out.mp4")});
    ASSERT_TRUE(options) << error_;
    EXPECT_EQ(options->size_code, "0");
    EXPECT_EQ(options->quality, "720");
    EXPECT_EQ(options->api, 30);
    // No --end was given, so the length passed in becomes the end: 42.25 s is written as "42.250".
    EXPECT_EQ(render_user_data(*options, 42.25)["AudioEndTime"], "42.250");
    options = parse({"--photo", file("a.png"), "-o", file("out.mp4")});
    ASSERT_TRUE(options) << error_;
    // An empty song path is how the request says that no song was chosen and the template's own is
    // to be used.
    EXPECT_EQ(render_user_data(*options, 30)["SongPath"], "");
}

// No out.mp4 is created here: the parser just records the choice, and what it does to a file on
// disk is tested through the real program in the refusals tests. Giving -y twice is harmless,
// while -y together with -n is a contradiction and is refused below.
TEST_F(RenderFlags, AnExistingOutputIsRefusedUnlessYOrN) {
    const struct {
        std::vector<std::string> flags;
        Overwrite overwrite;
    } cases[] = {
        {{}, Overwrite::refuse},
        {{"-y"}, Overwrite::always},
        {{"-n"}, Overwrite::never},
        {{"-y", "-y"}, Overwrite::always},
    };
    for (const auto& each : cases) {
        std::vector<std::string> args = each.flags;
        // The photo and the output go in after the flags under test, since without them the parser
        // refuses the run for another reason.
        args.insert(args.end(), {"--photo", file("a.png"), "-o", file("out.mp4")});
        std::optional<RenderOptions> options = parse(args);
        ASSERT_TRUE(options) << error_;
        EXPECT_EQ(options->overwrite, each.overwrite);
    }
}

// Every case must fail for the reason it names, so the rest of its flags are valid where the
// reason depends on it. Some edges are held here: an end equal to the start (5 and 5) is refused,
// and `--beat` as the last word is reported as lacking its value although -o is missing as well.
TEST_F(RenderFlags, BadFlagsAreRefusedWithAReason) {
    const struct {
        std::vector<std::string> args;
        // Part of the message, matched anywhere in it, so the wording around it may change without
        // breaking the test.
        const char* says;
    } cases[] = {
        {{"--photo", "missing.png", "-o", "out.mp4"}, "no such file: missing.png"},
        {{"--photo", "A", "--ratio", "3:4", "-o", "out.mp4"}, "the ratio is one of"},
        {{"--photo", "A", "--quality", "1080", "-o", "out.mp4"}, "the quality is one of"},
        {{"--photo", "A", "--start", "x", "-o", "out.mp4"}, "not a number of seconds"},
        {{"--photo", "A", "--start", "5", "--end", "5", "-o", "out.mp4"}, "--end must come after"},
        {{"--photo", "A", "--filter", "-1", "-o", "out.mp4"}, "not a whole number"},
        {{"--photo", "A", "--api", "abc", "-o", "out.mp4"}, "not an Android API level"},
        {{"--photo", "A", "--seed", "-1", "-o", "out.mp4"}, "not a whole number from 0"},
        {{"--photo", "A", "--frame", "nofield", "-o", "out.mp4"}, "ARCHIVE?NAME"},
        {{"--photo", "A", "--beat"}, "--beat needs a value"},
        {{"--photo", "A", "--wat", "1", "-o", "out.mp4"}, "unknown option --wat"},
        {{"--photo", "A"}, "-o OUT.mp4"},
        {{"-o", "out.mp4"}, "at least one --photo"},
        {{"--photo", "A", "-o", "/no/such/folder/out.mp4"}, "no folder for the output"},
        {{"--photo", "A", "--template", "none.zip", "-o", "out.mp4"}, "no such file: none.zip"},
        {{"--photo", "A", "-o", "-"}, "cannot be streamed to standard output"},
        {{"--photo", "A", "-y", "-n", "-o", "out.mp4"}, "-y overwrites and -n never does"},
        // One kind of video at a time, and no flag that only another kind reads.
        {{"--photo", "A", "--fast-transition", "SpinIn", "--slideshow", "Story", "-o", "out.mp4"},
         "--fast-transition and --slideshow make different kinds of video"},
        {{"--video", "A", "--slideshow", "Story", "-o", "out.mp4"},
         "--video and --slideshow make different kinds of video"},
        {{"--photo", "A", "--name", "Ana", "-o", "out.mp4"}, "--name is for slideshows"},
        {{"--photo", "A", "--black", "-o", "out.mp4"}, "--black is for slideshows"},
        {{"--photo", "A", "--slideshow", "Story", "--filter", "1", "-o", "out.mp4"},
         "--filter is for beat templates, not slideshows"},
    };
    for (const auto& each : cases) {
        std::vector<std::string> args = each.args;
        // Only a word that is exactly "A" or "out.mp4" is swapped for a real path in the scratch
        // folder. "missing.png", "none.zip" and "/no/such/folder/out.mp4" are left as they are,
        // because their not being there is the point of their cases.
        for (std::string& arg : args) {
            if (arg == "A") {
                arg = file("a.png");
            } else if (arg == "out.mp4") {
                arg = file("out.mp4");
            }
        }
        // The result is tested before the reason: a parser that accepted the flags but also left
        // text in error_ would still fail.
        EXPECT_FALSE(parse(args)) << each.says;
        EXPECT_NE(error_.find(each.says), std::string::npos) << error_;
    }
}

}  // namespace
}  // namespace tavo
