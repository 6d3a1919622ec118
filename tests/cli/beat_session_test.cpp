// The beat-template session through the real executable: the template pulses in the
// screenshots and the synchronizer's beats fall just after the sample song's kicks.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "platform/core/json.hpp"
#include "platform/image/photo.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

TEST(BeatSession, TheTemplatePulsesOnTheKicksOverThePhoto) {
    TemporaryFolder scratch;
    testing::CommandResult run =
        testing::run_command("bash " + std::string(TAVO_SOURCE_DIR) + "/scripts/beat_session.sh " +
                             TAVO_BINARY_DIR + " " + scratch.path().string() + " 2>/dev/null");
    ASSERT_EQ(run.exit_code, 0) << run.out;

    std::istringstream lines(run.out);
    std::string line;
    double song_time = -1;
    std::vector<double> beats;
    while (std::getline(lines, line)) {
        Json value = Json::parse(line, nullptr, false);
        if (!value.is_object() || !value.contains("get")) {
            continue;
        }
        if (value["get"] == "Tavo.SelectMusic.CurrentSoundTime") {
            song_time = value["value"].get<double>();
        } else if (value["value"] == true && (beats.empty() || song_time - beats.back() > 0.2)) {
            beats.push_back(song_time);  // the first frame of each beat
        }
    }
    // Sixty frames at 30 fps hold four kicks, one every half second.
    ASSERT_GE(beats.size(), 3u);
    for (double beat : beats) {
        double after_kick = beat - 0.5 * std::floor(beat / 0.5);
        EXPECT_LT(after_kick, 0.2) << "a beat at " << beat << " s is not just after a kick";
    }

    std::vector<PixelImage> shots;
    for (int shot = 1; shot <= 4; ++shot) {
        shots.push_back(image::decode_photo_file(
            (scratch.path() / ("preview_" + std::to_string(shot) + ".png")).string()));
    }
    double most = 0;
    for (std::size_t i = 1; i < shots.size(); ++i) {
        double changed = 0;
        for (std::size_t p = 0; p < shots[i].pixels.size(); ++p) {
            changed += shots[i].pixels[p] != shots[0].pixels[p];
        }
        most = std::max(most, changed / static_cast<double>(shots[i].pixels.size()));
    }
    EXPECT_GT(most, 0.02) << "the screenshots differ as the template moves";
}

}  // namespace
}  // namespace tavo
