// The output of `tavo render`: an existing file is replaced only when asked, also when it
// appears while the video is being made, and no temporary file stays beside it.
#include "cli/output_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/files/temporary_folder.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

// Checks OutputFile on real files in a temporary folder. An object is made for an output path,
// then place() moves the finished video there and returns a message, empty on success. The tests
// compare that message with what the folder holds afterwards. The helper reads a whole file as
// text and gives an empty string when the file cannot be opened.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(OutputFile, AFileThatAppearsWhileRenderingIsReplacedOnlyWithY) {
    const struct {
        Overwrite overwrite;
        const char* says;
        const char* left;
    } cases[] = {
        {Overwrite::refuse, "exists; pass -y to overwrite it", "theirs"},
        {Overwrite::never, "exists and -n never overwrites it", "theirs"},
        {Overwrite::always, "", "video"},
    };
    for (const auto& each : cases) {
        TemporaryFolder folder;
        std::ofstream(folder.path() / "made.mp4") << "video";
        const std::filesystem::path out = folder.path() / "out.mp4";
        OutputFile output(out, each.overwrite);
        // Nothing stands at the output path yet, so refuse has no reason to object here. The file
        // written next must be noticed by place() itself.
        ASSERT_EQ(output.problem(), "");
        std::ofstream(out) << "theirs";
        std::string problem = output.place(folder.path() / "made.mp4");
        // Searching for an empty text finds it at 0, so the always case passes here with any
        // message; the next check is what demands an empty one.
        EXPECT_NE(problem.find(each.says), std::string::npos) << problem;
        EXPECT_EQ(problem.empty(), *each.says == '\0') << problem;
        EXPECT_EQ(read(out), each.left);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  2)
            << "only the made video and the output";
    }
}

TEST(OutputFile, ANewOutputIsPlacedAndAMissingVideoLeavesNothing) {
    TemporaryFolder folder;
    std::ofstream(folder.path() / "made.mp4") << "video";
    OutputFile output(folder.path() / "out.mp4", Overwrite::refuse);
    EXPECT_EQ(output.place(folder.path() / "made.mp4"), "");
    EXPECT_EQ(read(folder.path() / "out.mp4"), "video");

    OutputFile other(folder.path() / "other.mp4", Overwrite::refuse);
    std::string problem = other.place(folder.path() / "gone.mp4");
    EXPECT_NE(problem.find("cannot write " + (folder.path() / "other.mp4").string() + ": "),
              std::string::npos)
        << problem;
    // The two files are made.mp4 and out.mp4 from the first half, so the failed place() added
    // nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              2);
}

}  // namespace
}  // namespace tavo
