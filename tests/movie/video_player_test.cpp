// The video player component in the frame loop, and its display's scale modes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/game_object.hpp"
#include "platform/movie/video_player.hpp"
#include "platform/visuals/canvas.hpp"
#include "platform/visuals/visual_types.hpp"

namespace tavo {
namespace {

// Runs the video player against a short real clip that ffmpeg encodes once for the whole suite.
// Each test gets its own engine, stepped at the clip's own 30 frames per second, with the log
// lines collected for checking. Two tests drive a player directly through OpenMedia and count
// frames against its clock and events. The last loads a scene in which a display refers to a
// player, renders it and reads pixels back.
class VideoPlayers : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ =
            std::filesystem::temp_directory_path() / ("tavo-video-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        // Two seconds of a red 32x16 picture (wider than tall) at 30 frames per second.
        std::string command =
            "ffmpeg -v error -y -f lavfi -i color=c=red:s=32x16:r=30:d=2 -c:v libx264 -pix_fmt "
            "yuv420p " +
            (folder_ / "clip.mp4").string();
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    // The types are registered before a scene is loaded because the scene's JSON names its
    // components by type.
    VideoPlayers() : engine_(options()) {
        engine_.log().set_echo_to_stderr(false);
        engine_.log().add_sink([this](const std::string& line) { log_.push_back(line); });
        register_visual_types(engine_.types());
        engine_.types().add<VideoPlayer>();
        engine_.types().add<VideoDisplay>();
    }
    static Engine::Options options() {
        Engine::Options options;
        // One engine frame lasts as long as one clip frame, so frame counts turn straight into
        // media time: 15 frames are 500 ms.
        options.frames_per_second = 30;
        return options;
    }

    // Static because the suite's set-up and tear-down are static and the tests share the one
    // encoded clip.
    static inline std::filesystem::path folder_;
    Engine engine_;
    std::vector<std::string> log_;
};

TEST_F(VideoPlayers, PlaysInStepWithTheFixedClockAndTellsItsEvents) {
    GameObject& object = engine_.persistent_scene().create_object("MediaPlayer");
    VideoPlayer* player = object.add_component<VideoPlayer>();
    std::vector<VideoEvent> events;
    // Subscribed before opening, so that ReadyToPlay is caught as the first event.
    player->subscribe([&](VideoEvent event) { events.push_back(event); });
    ASSERT_TRUE(
        player->OpenMedia(VideoPlayer::absolute_path, (folder_ / "clip.mp4").string(), true));
    EXPECT_EQ(player->GetDurationMs(), 2000);
    engine_.run_frames(15);
    // The 40 ms tolerance leaves room for being one frame off, about 33 ms.
    EXPECT_NEAR(static_cast<double>(player->GetCurrentTimeMs()), 500, 40);
    ASSERT_TRUE(player->texture());
    EXPECT_EQ(player->texture()->texture->width(), 32);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], VideoEvent::ReadyToPlay);
    // From 1900 ms only 100 ms remain, three frames' worth, so ten frames carry playback well past
    // the end.
    player->Seek(1900);
    engine_.run_frames(10);
    EXPECT_EQ(events.back(), VideoEvent::FinishedPlaying);
}

TEST_F(VideoPlayers, ABadFileIsLoggedAndPlaysNothing) {
    GameObject& object = engine_.persistent_scene().create_object("MediaPlayer");
    VideoPlayer* player = object.add_component<VideoPlayer>();
    EXPECT_FALSE(
        player->OpenMedia(VideoPlayer::absolute_path, (folder_ / "missing.mp4").string(), true));
    engine_.run_frames(3);
    EXPECT_FALSE(player->texture());
    ASSERT_FALSE(log_.empty());
    // Looks at the last line, so the three frames after the failed opening must not log anything
    // further.
    EXPECT_NE(log_.back().find("Video cannot be opened"), std::string::npos);
}

TEST_F(VideoPlayers, DisplayFitsCropsOrStretches) {
    engine_.screen.width = 40;
    engine_.screen.height = 40;
    // The display's "$ref": 2 points at the VideoPlayer component with id 2, not at its object.
    // Anchors from 0 to 1 with no size_delta stretch the display over the whole 40x40 screen.
    engine_.register_scene("Scene", Json::parse(R"({"objects": [
        {"id": 1, "name": "MediaPlayer", "components": [{"id": 2, "type": "VideoPlayer",
          "fields": {"autoStart": true}}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
          {"name": "Screen", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size_delta": [0, 0]},
           "components": [{"type": "VideoDisplay", "fields": {"player": {"$ref": 2}}}]}]}]})"));
    ASSERT_TRUE(engine_.load_scene("Scene"));
    engine_.step();
    auto* player = engine_.active_scene()->find("MediaPlayer")->get_component<VideoPlayer>();
    auto* display = engine_.active_scene()->find("Canvas/Screen")->get_component<VideoDisplay>();
    ASSERT_TRUE(
        player->OpenMedia(VideoPlayer::absolute_path, (folder_ / "clip.mp4").string(), true));
    engine_.run_frames(3);
    const struct {
        ScaleMode mode;
        bool top_red;  // a 2:1 video in a square: fit leaves bars above and below
    } cases[] = {{ScaleMode::ScaleToFit, false},
                 {ScaleMode::ScaleAndCrop, true},
                 {ScaleMode::StretchToFill, true}};
    for (const auto& each : cases) {
        // The same player and display serve every case; only the mode changes, and a new renderer
        // draws each one.
        display->scaleMode = static_cast<int>(each.mode);
        SceneRenderer renderer(engine_, false, 1);
        renderer.render_frame();
        const PixelImage& screen = renderer.screen();
        // Red sits in bits 16 to 23 and green in bits 8 to 15. The loose limits allow for colours
        // shifted by the video encoding. The row stride of 40 must match the screen width set
        // above.
        auto red_at = [&](int x, int y) {
            std::uint32_t p = screen.pixels[static_cast<std::size_t>(y) * 40 + x];
            return ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 60;
        };
        EXPECT_TRUE(red_at(20, 20));
        // Row 2 tells the modes apart. Fitted, 32x16 becomes 40x20 and covers rows 10 to 29, so
        // row 2 lies in a bar. Cropped, it grows to 80x40 and loses its sides; stretched, it is
        // 40x40. Both reach row 2.
        EXPECT_EQ(red_at(20, 2), each.top_red) << static_cast<int>(each.mode);
    }
}

}  // namespace
}  // namespace tavo
