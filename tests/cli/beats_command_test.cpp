// `tavo beats` through the real executable: frame lines and a summary for the sample song, a
// plot, and clear refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/run_command.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

// Both tests run the built binary through a shell and judge it by what comes back: the exit code,
// standard output and the files left in a scratch folder. The first reads the output line by line
// and then opens the plot; the second walks a table of bad arguments. The shared helper throws
// standard error away, so the wording of a refusal is not checked here.
const std::string tavo_binary = std::string(TAVO_BINARY_DIR) + "/tavo";
const std::string sample_song = std::string(TAVO_BINARY_DIR) + "/content/samples/song.mp3";

testing::CommandResult beats(const std::string& arguments) {
    return testing::run_command(tavo_binary + " beats " + arguments + " 2>/dev/null");
}

TEST(BeatsCommand, PrintsEveryFrameAndASummaryAndDrawsThePlot) {
    TemporaryFolder scratch;
    const std::filesystem::path plot = scratch.path() / "beats.png";
    const testing::CommandResult run =
        beats(sample_song + " --start 1 --end 4 --plot " + plot.string());
    ASSERT_EQ(run.exit_code, 0) << run.out;

    std::istringstream lines(run.out);
    std::string line;
    int frames = 0, beat_frames = 0, summary = 0;
    double first_position = -1;
    while (std::getline(lines, line)) {
        // Lines starting with # are not frames and must be skipped before the fields are read; the
        // one holding "beats in" is the summary.
        if (line.starts_with("#")) {
            summary += line.find("beats in") != std::string::npos ? 1 : 0;
            continue;
        }
        std::istringstream fields(line);
        int frame = 0;
        double position = 0, value = 0;
        std::string beat;
        ASSERT_TRUE(fields >> frame >> position >> value >> beat) << line;
        // Frames are numbered from 0 within the chosen range, so the line at 1.0 s is frame 0.
        EXPECT_EQ(frame, frames);
        first_position = first_position < 0 ? position : first_position;
        beat_frames += beat == "beat" ? 1 : 0;
        ++frames;
    }
    // From 1 to 4 seconds is 3 * 30 = 90 frames, so the frame at 4.0 s itself is left out.
    EXPECT_EQ(frames, 90) << "three seconds at 30 frames a second";
    EXPECT_DOUBLE_EQ(first_position, 1.0);
    EXPECT_GE(beat_frames, 4) << "the sample song's kicks beat";
    EXPECT_LE(beat_frames, 30) << "and rest between them";
    EXPECT_EQ(summary, 1);

    std::ifstream png(plot, std::ios::binary);
    char signature[8] = {};
    png.read(signature, 8);
    // A PNG file has the letters at bytes 1 to 3; the zeroed buffer makes a missing plot fail
    // here.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left beside the plot";
}

TEST(BeatsCommand, RefusesBadArgumentsAndUnreadableSongs) {
    TemporaryFolder scratch;
    const std::string not_a_song = (scratch.path() / "notes.mp3").string();
    std::ofstream(not_a_song) << "not a song";
    const struct {
        std::string arguments;
        int exit_code;
    } cases[] = {
        {"", 2},
        {sample_song + " --fps 0", 2},
        {sample_song + " --speed -1", 2},
        {sample_song + " --start 3 --end 2", 2},
        {sample_song + " --start 100000", 2},
        {sample_song + " --loud", 2},
        {sample_song + " " + sample_song, 2},
        {(scratch.path() / "missing.mp3").string(), 1},
        {not_a_song, 1},
        {sample_song + " --end 1 --plot " + (scratch.path() / "no" / "plot.png").string(), 1},
    };
    // Refused arguments give 2, a start past the song's end included; files that cannot be read or
    // written give 1.
    for (const auto& c : cases) {
        EXPECT_EQ(beats(c.arguments).exit_code, c.exit_code) << c.arguments;
    }
    // A plot in a missing folder fails without creating that folder.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "no"));
}

}  // namespace
}  // namespace tavo
