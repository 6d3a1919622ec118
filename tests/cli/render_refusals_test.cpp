// `tavo render` through the real executable when it cannot do what it was asked: it says so,
// naming the input, exits non-zero and leaves no video behind; an existing output is replaced
// only with -y; and the media libraries keep quiet unless --log is given.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "tests/files/temporary_folder.hpp"
#include "tests/support/media_files.hpp"
#include "tests/support/run_command.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

// TAVO_BINARY_DIR is defined by the build, so the tests run the executable from the same build
// tree as themselves.
const std::filesystem::path build = TAVO_BINARY_DIR;
const std::filesystem::path samples = build / "content/samples";

std::string sample(const std::string& name) {
    return (samples / name).string();
}

// Gives an empty string when the file cannot be opened, so an absent file shows up as a failed
// comparison and not as an exception. Binary mode keeps the bytes of pictures and videos as they
// are.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the real executable with a gallery and an output inside a scratch folder, and keeps what it
// said in errors_. The constructor lays out broken inputs of different kinds: text under a
// picture's name, text under a song's name, and a picture cut short.
class RenderRefusals : public ::testing::Test {
  protected:
    RenderRefusals() {
        std::ofstream(scratch_.path() / "text.png") << "not a picture";
        std::ofstream(scratch_.path() / "text.mp3") << "not a song";
        // The first fifth of a JPEG: its header reads, its picture does not.
        std::string jpeg = read(samples / "photo_large.jpg");
        // The stream is a temporary that closes at the end of this statement, so the cut file is
        // complete on disk before a test uses it.
        std::ofstream(scratch_.path() / "cut.jpg", std::ios::binary)
            << jpeg.substr(0, jpeg.size() / 5);
    }
    // Runs `tavo render FLAGS`, its standard error kept in errors_; short, small videos.
    int render(const std::string& flags) {
        const std::filesystem::path errors = scratch_.path() / "errors.txt";
        // The pieces are joined without quotes, so the shell splits flags at spaces; a path given
        // here must hold none. Standard output goes to run_command, and standard error to the file
        // read just after.
        int code =
            testing::run_command((build / "tavo").string() + " render --quality 360 --gallery " +
                                 gallery().string() + " " + flags + " 2>" + errors.string())
                .exit_code;
        errors_ = read(errors);
        return code;
    }
    // The fixture does not create this folder. That is why the tests accept either a missing
    // gallery or an empty one as proof that nothing was stored.
    std::filesystem::path gallery() const { return scratch_.path() / "gallery"; }
    std::filesystem::path out() const { return scratch_.path() / "out.mp4"; }
    std::string in_scratch(const std::string& name) const {
        return (scratch_.path() / name).string();
    }

    TemporaryFolder scratch_;
    std::string errors_;
};

// Each refusal must come before the work starts: the message opens with the program's name and the
// reason, and neither the output nor the gallery receives anything. The table covers inputs that
// cannot be decoded, choices outside the catalogue, names an archive does not hold, and times past
// the end of the song.
TEST_F(RenderRefusals, WhatCannotBeHonouredIsRefusedNamingTheInputAndNothingIsWritten) {
    const std::string one = " --photo " + sample("photo_1.png");
    // Used twice over with one more photo in the seven-photo case, where repeats count: 3 + 3 + 1
    // makes 7, one more than the transition shows.
    const std::string three =
        one + " --photo " + sample("photo_2.png") + " --photo " + sample("photo_3.png");
    const std::string song = " --song " + sample("song.wav") + " --end 1";
    const struct {
        std::string flags;
        int exit_code;
        std::string says;
    } cases[] = {
        {one + " --photo " + in_scratch("text.png") + song, 1,
         "cannot decode picture '" + in_scratch("text.png") + "': not a JPEG"},
        {" --photo " + in_scratch("cut.jpg") + song, 1,
         "cannot decode picture '" + in_scratch("cut.jpg") + "'"},
        {one + " --filter 3" + song, 1, "--filter 3: the catalogue has 3 filters (0 to 2)"},
        {three + " --transition 7" + song, 1, "--transition 7: the catalogue has 3 transitions"},
        {three + three + " --photo " + sample("photo_4.png") + song, 1,
         "7 photos given, but the transition shows 6: only the first 6 would be used"},
        {three + " --filter 1" + song, 1, "--filter 1: a filter is for one photo"},
        {one + " --transition 1" + song, 1, "--transition 1: a transition is for several"},
        {one + " --frame " + (build / "archives/frames.zip").string() + "?NoSuchFrame" + song, 1,
         "--frame " + (build / "archives/frames.zip").string() +
             "?NoSuchFrame: the archive holds no frame NoSuchFrame"},
        {one + " --ratio 16:9" + song, 1, "--ratio 16:9: the template NeonPulse has no 16:9"},
        {one + " --prefab NoSuchTemplate" + song, 1, "--prefab NoSuchTemplate: the archive"},
        {one + " --song " + sample("song.wav") + " --start 40", 1,
         "--start 40 is past the end of the song " + sample("song.wav") + " (30.000 s)"},
        {one + " --start 40", 1,
         "--start 40 is past the end of the song of the template NeonPulse (30.968 s)"},
        {one + " --song " + in_scratch("text.mp3"), 1,
         "cannot read the song " + in_scratch("text.mp3")},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.flags);
        EXPECT_EQ(render(each.flags + " -o " + out().string()), each.exit_code);
        EXPECT_NE(errors_.find("tavo render: " + each.says), std::string::npos) << errors_;
        EXPECT_FALSE(std::filesystem::exists(out()));
        EXPECT_TRUE(!std::filesystem::exists(gallery()) || std::filesystem::is_empty(gallery()))
            << "refused before the export";
        // Progress is reported in lines such as "tavo render: 50%", so a message without a percent
        // sign shows that rendering had not begun.
        EXPECT_EQ(errors_.find('%'), std::string::npos) << "refused before rendering";
    }
}

// Read as the engine reads it, a song too long, truncated or not a sound is refused with the
// reason, naming it, before anything is rendered; the 3-hour song is not decoded to find out: it
// costs no more memory than the text file.
TEST_F(RenderRefusals, ASongThatCannotBePlayedIsRefusedWithItsRealReason) {
    std::vector<long> peaks;
    for (const testing::RefusedSong& song : testing::make_refused_songs(scratch_.path())) {
        SCOPED_TRACE(song.file);
        // `exec` makes the shell turn into tavo instead of starting it as a child, so the peak
        // memory measured for the process is that of tavo.
        const std::string command =
            "exec " + (build / "tavo").string() + " render --quality 360 --gallery " +
            gallery().string() + " --photo " + sample("photo_1.png") + " --song '" +
            song.file.string() + "' -o " + out().string() + " 2>" + in_scratch("errors.txt");
        // The call replaces the forked child and does not return when it succeeds. The cast gives
        // the variadic argument list a terminator of pointer type, as execl requires.
        const testing::ChildRun run = testing::run_child(
            [&] { execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr)); });
        const std::string said = read(in_scratch("errors.txt"));
        EXPECT_EQ(run.exit_code, 1);
        // The reason must be the very first thing said, so a line printed earlier by a media
        // library would fail the test as well.
        EXPECT_TRUE(said.starts_with("tavo render: cannot read the song " + song.file.string() +
                                     ": " + song.reason))
            << said;
        peaks.push_back(run.peak_megabytes);
        EXPECT_FALSE(std::filesystem::exists(out()));
        EXPECT_TRUE(!std::filesystem::exists(gallery()) || std::filesystem::is_empty(gallery()));
    }
    ASSERT_EQ(peaks.size(), 3u);
    // Compares the first song of the list with the last, so it depends on the order
    // make_refused_songs gives them in: the long one at the front, the text file at the back.
    EXPECT_LT(peaks.front() - peaks.back(), 50) << "an hour of the song decoded takes 1.4 GB";
}

// Two of these are found out by trying the place itself and exit with 1. The dash is refused as a
// bad flag and exits with 2.
TEST_F(RenderRefusals, AnOutputThatCannotBeWrittenIsRefusedBeforeRenderingWithTheRealReason) {
    const std::string flags =
        "--photo " + sample("photo_1.png") + " --song " + sample("song.wav") + " --end 1 -o ";
    const struct {
        std::string output;
        int exit_code;
        std::string says;
    } cases[] = {
        {"/proc/out.mp4", 1, "tavo render: cannot write /proc/out.mp4: No such file or directory"},
        {scratch_.path().string(), 1, " is a folder"},
        {"-", 2, "-o -: an MP4 cannot be streamed to standard output"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.output);
        EXPECT_EQ(render(flags + each.output), each.exit_code);
        EXPECT_NE(errors_.find(each.says), std::string::npos) << errors_;
        EXPECT_EQ(errors_.find('%'), std::string::npos) << "refused before rendering";
    }
}

// The rows run in order, and the one with -y must stay last: the check after the loop reads the
// video it leaves. A refused run has to leave the existing bytes untouched, not merely exit with
// an error.
TEST_F(RenderRefusals, AnExistingOutputIsReplacedOnlyWithY) {
    const std::string flags = "--photo " + sample("photo_1.png") + " --song " + sample("song.wav") +
                              " --end 1 -o " + out().string();
    const struct {
        const char* choice;
        int exit_code;
        std::string says;
        bool replaced;
    } cases[] = {
        {"", 1, out().string() + " exists; pass -y to overwrite it", false},
        {"-n", 1, out().string() + " exists and -n never overwrites it", false},
        {"-y -n", 2, "-y overwrites and -n never does", false},
        {"-y", 0, "", true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.choice);
        // Written again for each case, so that whether the file was replaced is judged for this
        // run alone.
        std::ofstream(out()) << "the user's own file";
        EXPECT_EQ(render(std::string(each.choice) + " " + flags), each.exit_code);
        EXPECT_NE(errors_.find(each.says), std::string::npos) << errors_;
        // Checks both directions at once: a refused run must leave exactly this text, and a
        // successful one must not.
        EXPECT_EQ(read(out()) != "the user's own file", each.replaced);
        std::vector<std::filesystem::path> left;
        for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
            left.push_back(entry.path().filename());
        }
        // Temporary files beside an output start with a dot, and nothing else the fixture puts in
        // this folder does.
        EXPECT_EQ(std::count_if(left.begin(), left.end(),
                                [](const auto& name) { return name.string().starts_with("."); }),
                  0)
            << "no temporary file is left beside the output";
    }
    // An MP4 opens with a four-byte length followed by the type of its first box, so the type is
    // found at bytes 4 to 7.
    EXPECT_EQ(read(out()).substr(4, 4), "ftyp") << "an MP4 took its place";
}

TEST_F(RenderRefusals, TheMediaLibrariesSpeakOnlyThroughTheLogWithLog) {
    // Without --song the recorder is the first to use FFmpeg: x264 announced itself there.
    EXPECT_EQ(render("--photo " + sample("photo_1.png") + " --end 1 -o " + out().string()), 0);
    EXPECT_EQ(errors_.find("libx264"), std::string::npos) << errors_;
    // FFmpeg puts the address of the part that speaks in front of its messages, as in "[mp3 @
    // 0x...]", so this text gives away a line that went straight to standard error.
    EXPECT_EQ(errors_.find(" @ 0x"), std::string::npos) << errors_;
    // The following runs pass no -y; with this video still there they could be refused for the
    // output and not for the song.
    std::filesystem::remove(out());

    const std::string broken = "--photo " + sample("photo_1.png") + " --song " +
                               in_scratch("text.mp3") + " -o " + out().string();
    EXPECT_EQ(render(broken), 1);
    // Only our line (a sanitizer build may add its own report after it).
    EXPECT_TRUE(errors_.starts_with("tavo render: cannot read the song " + in_scratch("text.mp3") +
                                    ": not a readable media file (Invalid argument)\n"))
        << errors_;
    EXPECT_EQ(errors_.find(" @ 0x"), std::string::npos) << errors_;
    // The same failing command, so the exit code must stay the same and just the amount of output
    // may change.
    EXPECT_EQ(render(broken + " --log"), 1);
    EXPECT_NE(errors_.find("FFmpeg: [mp3 @ 0x"), std::string::npos)
        << "with --log FFmpeg's errors are the engine's log lines: " << errors_;
}

// Standard error is merged in, and regex_match has to cover the whole text, newline included, so a
// stray warning fails the test. "tavo 1.2.3" passes, while "tavo 1.2" does not.
TEST(TavoVersion, PrintsTheVersion) {
    testing::CommandResult run =
        testing::run_command((build / "tavo").string() + " --version 2>&1");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(std::regex_match(run.out, std::regex("tavo [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << run.out;
}

}  // namespace
}  // namespace tavo
