// The fast-transition export: the transition scene rebuilt with the same photos, recorded for
// exactly the animation's length with the song restarting at its start whenever its span runs
// out, the progress shown in whole percents, and the system back in the preview afterwards.
#include <gtest/gtest.h>

#include <regex>

#include "app/show_toast.hpp"
#include "fasttransition/apply_fast_transition.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "tests/record/mp4_probe.hpp"
#include "tests/system/transition_fixture.hpp"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The song's loudness rises steadily, so where in it a stretch of the video's sound comes from
// shows in how loud that stretch is.
double song_level(double t) {
    return 0.05 + 0.08 * t;
}

class FastTransitionExport : public testing::FastTransitionSystem {
  protected:
    FastTransitionExport() {
        system_.engine().provide(std::make_shared<SceneRenderer>(system_.engine(), false, 1));
        testing::write_wav(song_, 10, song_level);
        ShowToast::instance->androidVertion = 30;
    }
    std::vector<fs::path> gallery() const {
        std::vector<fs::path> found;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(data_.path() / "gallery", ignored)) {
            if (entry.path().extension() == ".mp4") {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    ApplyFastTransition& exporter() { return *ApplyFastTransition::instance; }
};

TEST_F(FastTransitionExport, RecordsTheAnimationsLengthWithTheSongLoopingOverItsSpan) {
    // An 8 s animation and a 5 s span of the song, from 1 s to 6 s.
    start({red_, green_, blue_}, "2", song_ + "?1?6");
    ASSERT_TRUE(run_until_shown());
    Ref<Object> archive = state()._CurrentFastTransitionBundle;
    system_.send("SettingController", "OnSelectQuality", "360");
    ASSERT_TRUE(system_.run_until([&] {
        return system_.active_scene() == "_ExportScene" && ApplyFastTransition::instance &&
               exporter().startTimeCalculation;
    }));
    // The same photos by the same rule, in the square orientation.
    GameObject& scene = exporter()._CurrentTemplateData->game_object();
    EXPECT_EQ(scene.parent(), exporter().TransitionParent.get());
    EXPECT_TRUE(scene.find_child("Square")->active_self());
    EXPECT_FALSE(scene.find_child("Portrait")->active_self());
    EXPECT_EQ(testing::group_photos(*scene.find_child("Square")),
              (std::vector<std::string>{"green", "blue", "red"}));
    EXPECT_TRUE(exporter().stage.MainLoader->active_self());
    EXPECT_FALSE(exporter().stage.Layers->active_self());

    // The progress rises from 0 % to 100 % in whole percents, the fill with it.
    std::vector<int> shown;
    const std::regex percent("([0-9]+)%");
    while (exporter().startTimeCalculation && shown.size() < 400) {
        system_.engine().step();
        std::smatch parts;
        const std::string text = exporter().stage._Percentage->text;
        ASSERT_TRUE(std::regex_match(text, parts, percent)) << text;
        shown.push_back(std::stoi(parts[1]));
        EXPECT_FLOAT_EQ(exporter().stage.Loader->fillAmount, shown.back() / 100.0f);
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(shown.front(), 1);
    EXPECT_EQ(shown.back(), 100);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_FALSE(archive) << "the transition's archive is unloaded with the recording's end";

    ASSERT_TRUE(system_.run_until([&] { return system_.active_scene() == "_PreviewScreen"; }, 600));
    const std::vector<fs::path> videos = gallery();
    ASSERT_EQ(videos.size(), 1u);
    const testing::ProbedFile file = testing::probe_mp4(videos[0].string());
    ASSERT_TRUE(file.find("video") && file.find("audio"));
    EXPECT_EQ(file.find("video")->codec, "h264");
    EXPECT_EQ(file.find("audio")->codec, "aac");
    EXPECT_NEAR(static_cast<double>(file.find("video")->packets), 8 * 30, 1);
    EXPECT_NEAR(file.find("audio")->duration_seconds, 8, 0.1);

    // Video time t plays the song at 1 + t for five seconds, then at 1 + (t - 5).
    audio::AudioClip sound = audio::AudioClip::decode_file(videos[0].string());
    audio::AudioClip song = audio::AudioClip::decode_file(song_);
    for (double t : {0.5, 2.5, 4.5, 5.5, 7.5}) {
        const double from = 1 + (t < 5 ? t : t - 5);
        EXPECT_NEAR(testing::loudness(sound, t - 0.2, t + 0.2),
                    testing::loudness(song, from - 0.2, from + 0.2), 0.03)
            << "at " << t << " s of the video";
    }
}

TEST_F(FastTransitionExport, AtSizeThreeNothingIsSwitchedOrPlacedAndTheRecordingRunsItsLength) {
    start({red_, green_}, "3");
    ASSERT_TRUE(run_until_shown());
    system_.send("SettingController", "OnSelectQuality", "360");
    ASSERT_TRUE(system_.run_until([&] {
        return system_.active_scene() == "_ExportScene" && ApplyFastTransition::instance &&
               exporter().startTimeCalculation;
    }));
    GameObject& scene = exporter()._CurrentTemplateData->game_object();
    for (const char* name : {"Portrait", "InstaPortrait", "Square"}) {
        EXPECT_TRUE(scene.find_child(name)->active_self()) << name;
        for (const std::string& shown : testing::group_photos(*scene.find_child(name))) {
            EXPECT_EQ(shown, "") << name;
        }
    }
    ASSERT_TRUE(system_.run_until([&] { return system_.active_scene() == "_PreviewScreen"; }, 600));
    const std::vector<fs::path> videos = gallery();
    ASSERT_EQ(videos.size(), 1u);
    const testing::ProbedFile file = testing::probe_mp4(videos[0].string());
    ASSERT_TRUE(file.find("video"));
    EXPECT_GT(file.find("video")->width, file.find("video")->height) << "16:9";
    EXPECT_NEAR(static_cast<double>(file.find("video")->packets), 8 * 30, 1);
}

TEST_F(FastTransitionExport, AnOlderHostIsGivenTheFastTransitionsSongToLayUnderTheVideo) {
    ShowToast::instance->androidVertion = 23;  // the recording is silent; the host adds the song
    start({red_, green_}, "0", song_ + "?1?6");
    ASSERT_TRUE(run_until_shown());
    system_.send("SettingController", "OnSelectQuality", "360");
    ASSERT_TRUE(system_.run_until([&] { return system_.active_scene() == "_ExportScene"; }));
    ASSERT_TRUE(system_.run_until([&] { return system_.active_scene() == "_PreviewScreen"; }, 600));
    const std::vector<HostCall> prepared = system_.calls_named("prepareSongForCreateVideo");
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0].args[0], song_);
    EXPECT_EQ(prepared[0].args[3], "1");
    EXPECT_EQ(prepared[0].args[4], std::to_string(8.0f));
    const std::vector<fs::path> videos = gallery();
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_TRUE(testing::probe_mp4(videos[0].string()).find("audio"));
}

TEST_F(FastTransitionExport, WithoutTheTransitionNothingIsRecordedAndThePreviewComesBack) {
    start({red_, green_}, "0");
    ASSERT_TRUE(run_until_shown());
    // The archive went away before the export could rebuild the transition from it.
    dynamic_cast<AssetArchive&>(*state()._CurrentFastTransitionBundle)
        .close(ArchiveClose::keep_objects);
    system_.send("SettingController", "OnSelectQuality", "360");
    ASSERT_TRUE(system_.run_until([&] { return system_.active_scene() == "_ExportScene"; }));
    ASSERT_TRUE(system_.run_until([&] { return system_.active_scene() == "_PreviewScreen"; }, 300));
    EXPECT_TRUE(
        system_.logged("Fast Transition Export Error === the transition archive is not open"));
    EXPECT_TRUE(gallery().empty());
}

}  // namespace
}  // namespace tavo
