// The preview's song: payloads with and without times, refused payloads, a missing file, and
// the return to the preview after an export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "audiosync/select_music.hpp"
#include "preview/seekbar_manager.hpp"
#include "preview/setting_controller.hpp"
#include "template/template_loader.hpp"
#include "tests/support/media_files.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

class Songs : public ::testing::Test {
  protected:
    Songs() : system_(data_.path()) {
        song_ = (data_.path() / "minute.wav").string();
        // The song is made on the spot, a stereo tone of exactly 60 seconds, so the expected
        // lengths are known. This needs ffmpeg on the search path, and its exit status is checked
        // because every test here depends on the file.
        std::string make =
            "ffmpeg -v error -y -f lavfi -i sine=frequency=55:duration=60 -ac 2 " + song_;
        EXPECT_EQ(std::system(make.c_str()), 0);
        system_.engine().load_scene("_PreviewScreen");
        system_.engine().run_frames(2);
    }
    SelectMusic& music() { return *SelectMusic::instance; }
    ExportController& state() { return *ExportController::instance; }
    // The payload is a path, optionally followed by a start and an end, each after a question
    // mark. The frames afterwards give the load time to finish before the caller looks at the
    // result.
    void send(const std::string& text) {
        system_.send("SelectMusic", "GetSelectedMusicPath", text);
        system_.engine().run_frames(3);
    }
    bool panel_shown() { return SettingController::instance->_MyLoadingPanel->active_self(); }

    TemporaryFolder data_;
    SystemHarness system_;
    std::string song_;
};

TEST_F(Songs, TimesTrimTheSongAndItStopsAfterItsSpan) {
    send(song_ + "?10?25");
    ASSERT_TRUE(music().isSoundLoaded);
    EXPECT_FLOAT_EQ(state().startTime, 10);
    EXPECT_FLOAT_EQ(state().endTime, 25);
    // The clip length is the span, 25 - 10 = 15, while TotalVideoLength below keeps the 60 seconds
    // of the whole file.
    EXPECT_FLOAT_EQ(music()._ClipLength, 15);
    EXPECT_NEAR(state().TotalVideoLength, 60, 0.01);
    // Samples are counted per channel, so the stereo file does not double the figure: 15 * 48000 =
    // 720000.
    EXPECT_EQ(music()._myClip->data()->length_samples(), 15 * 48000) << "only the span is decoded";
    EXPECT_EQ(state().AudioPath, song_);
    EXPECT_EQ(ShowToast::instance->SDCardorDefalt, "1");
    EXPECT_EQ(TemplateLoader::instance->_UserData.AudioStartTime, "10");
    EXPECT_EQ(TemplateLoader::instance->_UserData.AudioEndTime, "25");
    EXPECT_FALSE(panel_shown());
    AudioSource& player = *music()._AudioSource;
    // The player reports its place in the song, not in the trimmed clip, so it starts near 10 and
    // not near 0.
    EXPECT_NEAR(player.time(), 10, 0.1);
    EXPECT_TRUE(SeekbarManager::instance->startTimeCalculation);
    // After 14 seconds the span is not used up; two more take it past 15, where it must stop and
    // not loop.
    system_.engine().run_frames(60 * 14);
    EXPECT_TRUE(player.isPlaying());
    system_.engine().run_frames(60 * 2);
    EXPECT_FALSE(player.isPlaying()) << "it plays once, for 15 s of frame time";
    EXPECT_EQ(system_.calls_named("DisableFooter").size(), 1u);
    EXPECT_EQ(system_.calls_named("EnableFooter").size(), 1u);
}

TEST_F(Songs, APathAloneTakesTheWholeSong) {
    send(song_);
    ASSERT_TRUE(music().isSoundLoaded);
    EXPECT_FALSE(music().TimeFound);
    EXPECT_FLOAT_EQ(state().startTime, 0);
    EXPECT_NEAR(state().endTime, 60, 0.01);
    EXPECT_EQ(TemplateLoader::instance->_UserData.AudioStartTime, "0");
    // Only the leading digits are compared, because the end comes from the measured length and its
    // text may carry decimals.
    EXPECT_EQ(TemplateLoader::instance->_UserData.AudioEndTime.substr(0, 2), "60");
    EXPECT_EQ(TemplateLoader::instance->_UserData.SongPath, song_);
}

TEST_F(Songs, RefusedPayloadsHideThePanelAgain) {
    // The three ways to get the times wrong are a start without an end, a start that is no number,
    // and one part too many. None of them may mark a sound as loaded.
    for (const std::string& payload : {song_ + "?10", song_ + "?ten?20", song_ + "?1?2?3"}) {
        SCOPED_TRACE(payload);
        send(payload);
        EXPECT_FALSE(panel_shown());
        EXPECT_FALSE(music().isSoundLoaded);
    }
    EXPECT_TRUE(system_.logged("Song Payload Refused === "));
}

TEST_F(Songs, AMissingFileIsLoggedAndTheLoadStillFinishes) {
    send("/no/such/song.mp3");
    EXPECT_TRUE(system_.logged("Error In Load Sound === "));
    // A failed load still counts as finished. Otherwise whatever waits for the sound would wait
    // for good, with the loading panel up and the footer disabled.
    EXPECT_TRUE(music().isSoundLoaded);
    EXPECT_FALSE(panel_shown());
    EXPECT_EQ(system_.calls_named("EnableFooter").size(), 1u);
}

// A song too long, truncated or not a sound: the preview's log line and the export's say why,
// naming the file, and the export records nothing.
TEST_F(Songs, ASongThatCannotBePlayedIsRefusedWithItsRealReason) {
    for (const testing::RefusedSong& song : testing::make_refused_songs(data_.path())) {
        SCOPED_TRACE(song.file);
        const std::string line = "Error In Load Sound === cannot decode sound '" +
                                 song.file.string() + "': " + song.reason;
        // Counts afresh on each call, as the log grows during the test. Only the beginning of a
        // line is compared, so text after the reason does not matter.
        auto lines = [&] {
            return std::count_if(system_.log().begin(), system_.log().end(),
                                 [&](const std::string& each) { return each.starts_with(line); });
        };
        send(song.file.string() + "?0?5");
        EXPECT_TRUE(music().isSoundLoaded);
        EXPECT_EQ(lines(), 1) << "the preview's load";
        EXPECT_FALSE(panel_shown());

        // The same refused song now goes through the export. It has to come back to the preview by
        // itself, log the identical line a second time, and never ask the host to create a video.
        state().IsExport = true;
        ShowToast::instance->androidVertion = 30;
        system_.engine().load_scene("_ExportScene");
        system_.engine().step();
        ASSERT_TRUE(
            system_.run_until([&] { return system_.active_scene() == "_PreviewScreen"; }, 300));
        EXPECT_EQ(lines(), 2) << "the export's refusal";
        EXPECT_FALSE(state().IsExport);
        EXPECT_TRUE(system_.calls_named("createVideo").empty());
        // Lets the reloaded preview scene settle before the next song is sent to it.
        system_.engine().run_frames(3);
    }
}

TEST_F(Songs, APickedSongWithTheUserVideoReplaysThroughTheController) {
    state().IsSelectedVideo = true;
    // Shown beforehand so that finding it hidden afterwards proves the replay ran; it would
    // otherwise be hidden from the start.
    SettingController::instance->ReplayButton_MainPreview->set_active(true);
    send(song_ + "?0?5");
    EXPECT_FALSE(SettingController::instance->ReplayButton_MainPreview->active_self());
    EXPECT_TRUE(music()._AudioSource->isPlaying());
    // The seek bar takes the trimmed span of 5 seconds, not the 60 of the file.
    EXPECT_FLOAT_EQ(SeekbarManager::instance->TotalSecond, 5);
}

TEST_F(Songs, AfterTheHostAddedTheSoundThePreviewComesBackAndAsksForTheVideo) {
    state().IsExport = true;
    state().IsSelectedVideo = true;
    // The return alone: in the preview the controller would freeze a user video whose song
    // has stopped; the real return runs from the export scene.
    SettingController::instance->set_enabled(false);
    ShowToast::instance->SDCardorDefalt = "1";
    ShowToast::instance->videoDir = "/gallery/";
    ShowToast::instance->videoOutputPath = "Tavo Music-231226-101010.mp4";
    system_.send("AddAudioLoding", "addAudioSuccess", "");
    // Taken right after the host's message, so the difference below measures the delay before the
    // video is asked for, about one second.
    double asked = system_.engine().time().time;
    system_.engine().step();
    ASSERT_TRUE(system_.run_until([&] { return !system_.calls_named("LoadVideo").empty(); }, 200));
    EXPECT_NEAR(system_.engine().time().time - asked, 1.0, 0.1);
    EXPECT_EQ(system_.calls_named("RefressGellary").front().args,
              std::vector<std::string>{"/gallery/Tavo Music-231226-101010.mp4"});
    // The return clears the export's state. Without this the next preview would still be treated
    // as an export, or as one over the user's video.
    EXPECT_FALSE(state().IsExport);
    EXPECT_FALSE(state().IsSelectedVideo);
    EXPECT_EQ(ShowToast::instance->SDCardorDefalt, "0");
    // Ten further frames show that the request is made once and not repeated on each frame.
    system_.engine().run_frames(10);
    EXPECT_EQ(system_.calls_named("LoadVideo").size(), 1u);

    // A folder named without its trailing separator still names the file inside it.
    ShowToast::instance->videoDir = "/gallery";
    system_.send("AddAudioLoding", "addAudioSuccess", "");
    // The calls of the first round are still recorded, so the second refresh is awaited as a count
    // of 2 and read from the back.
    ASSERT_TRUE(
        system_.run_until([&] { return system_.calls_named("RefressGellary").size() == 2; }));
    EXPECT_EQ(system_.calls_named("RefressGellary").back().args,
              std::vector<std::string>{"/gallery/Tavo Music-231226-101010.mp4"});
}

}  // namespace
}  // namespace tavo
