// The photo sequence of multi-photo templates: switches at even intervals of the song, cleared
// countdowns while paused, and the restart.
#include <gtest/gtest.h>

#include "app/export_controller.hpp"
#include "audiosync/select_music.hpp"
#include "preview/setting_controller.hpp"
#include "template/multiple_image_manager.hpp"
#include "template/template_loader.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

// A short list is filled by cycling through its own photos until it holds six, so a and b become
// a, b, a, b, a, b. Seven photos are left whole, and an empty list stays empty because there is
// nothing to repeat.
TEST(PhotoSequence, FewPhotosRepeatToSixAndManyStay) {
    const struct {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"a"}, {"a", "a", "a", "a", "a", "a"}},
        {{"a", "b"}, {"a", "b", "a", "b", "a", "b"}},
        {{"a", "b", "c"}, {"a", "b", "c", "a", "b", "c"}},
        {{"a", "b", "c", "d", "e", "f", "g"}, {"a", "b", "c", "d", "e", "f", "g"}},
        {{}, {}},
    };
    for (const auto& each : cases) {
        std::vector<std::string> pictures = each.in;
        pad_to_six(pictures);
        EXPECT_EQ(pictures, each.out);
    }
    // The third value is the interval: 30 seconds over 6 photos gives 5, the spacing the sequence
    // tests below rely on.
    EXPECT_EQ(ManageTransaction(6, 30), (std::array<float, 3>{6, 30, 5}));
    // No photos must give an interval of 0, not the result of dividing 30 by 0.
    EXPECT_EQ(ManageTransaction(0, 30)[2], 0);
}

class Sequence : public ::testing::Test {
  protected:
    Sequence() : system_(data_.path()) {
        system_.engine().load_scene("_PreviewScreen");
        system_.engine().run_frames(2);
        // The animator gets one state and five flags that start false. The resolver returns
        // nullptr because these tests read only the flags and the state name, never a clip.
        controller_ = AnimatorController::parse(
            Json::parse(
                R"({"states": [{"name": "Image0"}], "parameters": {"Image0": false, "Image1": false,
                "Image2": false, "Image3": false, "Image4": false}})"),
            "test", [](const std::string&) { return nullptr; });
        GameObject& transition = system_.engine().active_scene()->create_object("Transition");
        player_ = transition.add_component<Animator>();
        player_->controller = controller_.get();
        manager_ = transition.add_component<MultipleImageManager>();
        manager_->_AnimatorPortrait = player_;
        TemplateLoader::instance->CurrentMultipleImageTemplate = &transition;
        ExportController::instance->CurrentSize = "0";
        // The sequence alone: the preview controller holds the time scale at 1 while no
        // template has loaded, and these cases pause by hand.
        SettingController::instance->set_enabled(false);
    }
    // The time of each switch after set-up.
    std::vector<double> run(double seconds) {
        // Unscaled time is used because one test stops the scaled clock. Counting starts at Image0
        // on each call, so a flag that was already set is reported on the first frame.
        std::vector<double> fired;
        double start = system_.engine().time().unscaled_time;
        int seen = 0;
        for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
            system_.engine().step();
            // A loop rather than a single check, so that several flags set in one frame are all
            // recorded. It stops at 5 because six photos have five switches between them.
            while (seen < 5 && player_->get_bool("Image" + std::to_string(seen))) {
                fired.push_back(system_.engine().time().unscaled_time - start);
                ++seen;
            }
        }
        return fired;
    }
    // Members are built in this order and destroyed in reverse, so the folder exists before the
    // harness takes its path and outlives it.
    TemporaryFolder data_;
    SystemHarness system_;
    std::unique_ptr<AnimatorController> controller_;
    Animator* player_ = nullptr;
    MultipleImageManager* manager_ = nullptr;
};

TEST_F(Sequence, SixPhotosOnAThirtySecondSongSwitchEveryFiveSeconds) {
    manager_->setup(ManageTransaction(6, 30));
    // The switches fall at 5, 10, 15, 20 and 25 seconds. Running to 31 leaves room for a sixth to
    // show up and for the manager to stop.
    std::vector<double> fired = run(31);
    ASSERT_EQ(fired.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(fired[static_cast<std::size_t>(i)], 5.0 * (i + 1), 0.1) << "Image" << i;
    }
    EXPECT_TRUE(manager_->stop);
}

TEST_F(Sequence, APauseClearsTheCountdownSoTheRestComeFrameByFrame) {
    manager_->setup(ManageTransaction(6, 30));
    run(1);
    // One second in, the first switch is still about four seconds away. With the scale at 0, all
    // five flags must nevertheless appear within the 12 frames of the next run.
    system_.engine().set_time_scale(0);
    std::vector<double> fired = run(0.2);
    EXPECT_EQ(fired.size(), 5u);
}

TEST_F(Sequence, RestartStartsOverInStepWithTheSong) {
    ExportController::instance->_UserImages.resize(6);
    SelectMusic::instance->_ClipLength = 12;
    manager_->setup(ManageTransaction(6, 30));
    // At the old 5 second interval, 11 seconds set Image0 and Image1, so the checks after the
    // restart prove that both were cleared.
    run(11);
    TemplateLoader::instance->RestartTransactionInPrafab();
    EXPECT_FALSE(player_->get_bool("Image0"));
    EXPECT_FALSE(player_->get_bool("Image1"));
    // The restart works the interval out afresh from the six user images and the 12 second clip:
    // 12 / 6 = 2, in place of the 5 given to setup.
    EXPECT_FLOAT_EQ(manager_->_imageManager.distance, 2);
    EXPECT_EQ(player_->current_state(), "Image0");
    std::vector<double> fired = run(3);
    ASSERT_GE(fired.size(), 1u);
    EXPECT_NEAR(fired[0], 2.0, 0.1);
}

}  // namespace
}  // namespace tavo
