// Texts through the real executable: colour emoji in a coloured label of a bundled template
// keep their own colours in the finished video.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/run_command.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

const std::filesystem::path build = TAVO_BINARY_DIR;
const std::filesystem::path samples = build / "content/samples";

// How many pixels of the video's picture at half a second are strongly red.
int red_pixels_with_subtitle(const std::string& subtitle, const TemporaryFolder& scratch) {
    const std::filesystem::path out = scratch.path() / "texts.mp4";
    std::filesystem::remove(out);
    const testing::CommandResult run = testing::run_command(
        (build / "tavo").string() + " render --photo " + (samples / "photo_3.png").string() +
        " --song " + (samples / "song.wav").string() +
        " --end 1 --quality 360 --text 'NEON NIGHTS' --text '" + subtitle + "' -o " + out.string() +
        " 2>" + (scratch.path() / "errors.txt").string());
    if (run.exit_code != 0) {
        std::ifstream errors(scratch.path() / "errors.txt");
        ADD_FAILURE() << "render failed: "
                      << std::string(std::istreambuf_iterator<char>(errors), {});
        return -1;
    }
    const testing::CommandResult picture =
        testing::run_command("ffmpeg -loglevel error -ss 0.5 -i " + out.string() +
                             " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    EXPECT_EQ(picture.out.size(), 360u * 640u * 3u);
    int red = 0;
    for (std::size_t i = 0; i + 2 < picture.out.size(); i += 3) {
        const auto r = static_cast<unsigned char>(picture.out[i]);
        const auto g = static_cast<unsigned char>(picture.out[i + 1]);
        const auto b = static_cast<unsigned char>(picture.out[i + 2]);
        red += r > 180 && g < 110 && b < 110;
    }
    return red;
}

TEST(RenderTexts, EmojiInACyanSubtitleKeepTheirRed) {
    // The NeonPulse subtitle is cyan: tinted, red squares would come out dark grey.
    TemporaryFolder scratch;
    const int words = red_pixels_with_subtitle("feel the beat", scratch);
    const int squares = red_pixels_with_subtitle("🟥🟥🟥🟥", scratch);
    EXPECT_GT(squares, words + 800);
}

}  // namespace
}  // namespace tavo
