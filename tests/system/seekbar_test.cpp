// The seek bar: its time format, its fill, and the freeze at the end of a play-through.
#include <gtest/gtest.h>

#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "preview/preview_manager.hpp"
#include "preview/seekbar_manager.hpp"
#include "preview/setting_controller.hpp"
#include "template/projector.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

// Fractions are cut off, not rounded, so 9.99 shows 09. Minutes wrap at the hour: 3700 seconds are
// 61 minutes and 40 seconds, shown as 01:40.
TEST(SeekbarTime, MinutesAndSecondsTwoDigitsEach) {
    const struct {
        float seconds;
        const char* shown;
    } cases[] = {{0, "00:00"}, {9.99f, "00:09"}, {75.5f, "01:15"}, {600, "10:00"}, {3700, "01:40"}};
    for (const auto& each : cases) {
        EXPECT_EQ(SeekbarManager::time_text(each.seconds), each.shown) << each.seconds;
    }
}

// A scene with the controller's replay button and the seek bar, at a chosen frame rate.
struct BarScene {
    explicit BarScene(double fps = 60) : system(data.path(), fps) {
        // The numeric ids tie the fields to the components and to the replay object declared
        // further down, so an id and its $ref must change together. The replay object starts
        // inactive, which lets the tests see it being switched on.
        system.engine().register_scene("Bar", Json::parse(R"({"objects": [
            {"name": "ShowToast", "components": [{"type": "ShowToast"}]},
            {"name": "SettingController", "components": [{"type": "SettingController",
              "fields": {"ReplayButton_MainPreview": {"$ref": 9}}}],
             "children": [{"id": 9, "name": "Replay", "active": false}]},
            {"name": "SeekbarManager", "components": [{"type": "SeekbarManager", "fields": {
              "_CurrentTime": {"$ref": 2}, "_TotalTime": {"$ref": 4}, "VideoBar": {"$ref": 6}}}],
             "children": [
              {"name": "Now", "components": [{"id": 2, "type": "Text"}]},
              {"name": "Total", "components": [{"id": 4, "type": "Text"}]},
              {"name": "Bar", "components": [{"id": 6, "type": "Image"}]}]}]})"));
        system.engine().load_scene("Bar");
        system.engine().step();
        // A field that could not be resolved would otherwise surface as a puzzling failure later
        // on. The first log line is read only when the check fails, so an empty log is no problem.
        EXPECT_TRUE(system.log().empty()) << system.log().front();
    }
    SeekbarManager& bar() { return *SeekbarManager::instance; }
    // Both signs of the end are required: a stopped clock alone could have another cause, and the
    // button alone would leave the preview running.
    bool frozen() {
        return system.engine().time().time_scale == 0 &&
               SettingController::instance->ReplayButton_MainPreview->active_self();
    }
    TemporaryFolder data;
    SystemHarness system;
};

class Seekbar : public ::testing::Test {
  protected:
    SeekbarManager& bar() { return scene_.bar(); }
    BarScene scene_;
    // A reference into scene_, which therefore has to be declared first.
    SystemHarness& system_ = scene_.system;
};

TEST_F(Seekbar, FillsAndFreezesThePreviewAtTheEnd) {
    // The total is written by this call itself, so it can be read before any frame has run.
    bar().StartSeekBaars(10);
    EXPECT_EQ(bar()._TotalTime->text, "00:10");
    system_.engine().run_frames(300);  // 5 s
    EXPECT_NEAR(bar().VideoBar->fillAmount, 0.5f, 0.01f);
    EXPECT_EQ(bar()._CurrentTime->text, "00:05");
    EXPECT_EQ(system_.engine().time().time_scale, 1);
    // With the first 300 frames this makes 620, while 10 seconds take 600. The surplus keeps the
    // check clear of rounding in the summed frame times.
    system_.engine().run_frames(320);
    EXPECT_FALSE(bar().startTimeCalculation);
    EXPECT_EQ(system_.engine().time().time_scale, 0) << "the preview freezes";
    EXPECT_TRUE(SettingController::instance->ReplayButton_MainPreview->active_self());
    // Compared exactly, because after the end nothing more may be added to the fill.
    float frozen = bar().VideoBar->fillAmount;
    system_.engine().run_frames(30);
    EXPECT_EQ(bar().VideoBar->fillAmount, frozen);
}

TEST(SeekbarEnd, FreezesOnTheFirstFrameAfterTheTotal) {
    // A 60th of a second has no exact binary form, so its sum could cross the total a frame early
    // or late. A 64th has one, and 4832 / 64 is exactly 75.5.
    BarScene scene(64);  // 1/64 s frames add up exactly
    scene.bar().StartSeekBaars(75.5f);
    EXPECT_EQ(scene.bar()._TotalTime->text, "01:15");
    scene.system.engine().run_frames(4832);  // 75.5 s
    EXPECT_EQ(scene.bar()._CurrentTime->text, "01:15");
    // Elapsed time equal to the total still counts as playing. Only the next frame, which goes
    // past it, ends the count.
    EXPECT_TRUE(scene.bar().startTimeCalculation);
    EXPECT_FALSE(scene.frozen());
    scene.system.engine().step();
    EXPECT_FALSE(scene.bar().startTimeCalculation);
    EXPECT_TRUE(scene.frozen());
    EXPECT_EQ(scene.bar()._CurrentTime->text, "01:15");
}

TEST(SeekbarEnd, ASlideshowPlaysOnPastTheEnd) {
    // One frame lasts a second here, so the 2 second total is passed on the third frame and the
    // fourth shows the state after it.
    BarScene scene(1);
    // Set before the count starts. With this flag the count still ends, but the clock keeps its
    // scale and the replay button stays hidden.
    ShowToast::instance->isPhotoSlideshow = true;
    scene.bar().StartSeekBaars(2);
    scene.system.engine().run_frames(4);
    EXPECT_FALSE(scene.bar().startTimeCalculation);
    EXPECT_EQ(scene.system.engine().time().time_scale, 1);
    EXPECT_FALSE(SettingController::instance->ReplayButton_MainPreview->active_self());
}

TEST(SeekbarEnd, ElapsedTextNeverShowsSecondsBeyondTheTotal) {
    // The elapsed time is held at the total before it is formatted. With 2.5, the third frame
    // would read 3 seconds but shows 00:02, because 2.5 is cut to 2.
    const struct {
        float total;
        std::vector<const char*> shown;  // after each one-second frame
    } cases[] = {
        {10,
         {"00:01", "00:02", "00:03", "00:04", "00:05", "00:06", "00:07", "00:08", "00:09", "00:10",
          "00:10", "00:10"}},
        {2.5f, {"00:01", "00:02", "00:02", "00:02"}},
    };
    for (const auto& each : cases) {
        // A new scene for each total, since the previous one ends with its clock stopped.
        BarScene scene(1);
        scene.bar().StartSeekBaars(each.total);
        for (std::size_t frame = 0; frame < each.shown.size(); ++frame) {
            scene.system.engine().step();
            EXPECT_EQ(scene.bar()._CurrentTime->text, each.shown[frame])
                << each.total << " after " << frame + 1 << " s";
        }
        EXPECT_TRUE(scene.frozen()) << each.total;
    }
}

TEST_F(Seekbar, StoppingTheCountKeepsTheBarWhereItIs) {
    bar().StartSeekBaars(75.5f);
    EXPECT_EQ(bar()._TotalTime->text, "01:15");
    system_.engine().run_frames(60);
    // Clearing the flag by hand is not the same as reaching the end: the label stops, but the
    // preview is not frozen and the time scale remains 1.
    bar().startTimeCalculation = false;
    std::string shown = bar()._CurrentTime->text;
    system_.engine().run_frames(120);
    EXPECT_EQ(bar()._CurrentTime->text, shown);
    EXPECT_EQ(system_.engine().time().time_scale, 1);
}

TEST_F(Seekbar, MissingLabelsAreIgnored) {
    // The bar still refers to this label after it is destroyed, so starting, counting and hiding
    // all have to cope with a label that is gone.
    system_.engine().destroy_immediate(
        *system_.engine().active_scene()->find("SeekbarManager/Total"));
    EXPECT_NO_THROW(bar().StartSeekBaars(3));
    system_.engine().run_frames(10);
    bar().Disapear();
    EXPECT_FALSE(system_.engine().active_scene()->find("SeekbarManager/Bar")->active_self());
}

TEST(Projection, SwitchesOnTheFourCodesAndIgnoresOthers) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    system.engine().load_scene("_PreviewScreen");
    system.engine().run_frames(2);
    GameObject& switcher = system.engine().active_scene()->create_object("PreviewManager");
    PreviewManager* manager = switcher.add_component<PreviewManager>();
    // One manager runs through all the rows, so a refused code is recognised by the size it leaves
    // behind: 4 and x both keep the 1 set by the first row.
    const struct {
        const char* code;
        const char* size;
    } cases[] = {{"1", "1"}, {"4", "1"}, {"x", "1"}, {"3", "3"}, {"0", "0"}};
    for (const auto& each : cases) {
        manager->PreviewLoader(each.code);
        EXPECT_EQ(ExportController::instance->CurrentSize, each.size) << each.code;
    }
    // The last row chose "0", so its projector must be the active one and the one for the opposite
    // orientation must be off.
    EXPECT_TRUE(Projector::instance->PreviewProjector_720X1280->game_object().active_self());
    EXPECT_FALSE(Projector::instance->PreviewProjector_1280X720->game_object().active_self());
}

TEST(SlideshowProgress, CountsToOneHundredAndIsReady) {
    const struct {
        float length;
        int frames_to_half;  // -1: no half-way check
        const char* half;
    } cases[] = {{20, 601, "50%"}, {0.04f, -1, ""}};  // 0.04 s: 41%, 83%, then past 100
    for (const auto& each : cases) {
        Engine engine(Engine::Options{});
        engine.log().set_echo_to_stderr(false);
        GameObject& object = engine.persistent_scene().create_object("Progress");
        Text* text = object.add_component<Text>();
        Image* bar = object.add_component<Image>();
        VideoProgressManager* progress = object.add_component<VideoProgressManager>();
        progress->PercentageViewPortrait = text;
        progress->PortraitLoader = bar;
        // The count runs down from the full length, so both values start equal and the share shown
        // is the time already used up.
        progress->TotalLength = progress->CurrentTime = each.length;
        progress->startCalculate = true;
        if (each.frames_to_half > 0) {
            // 601 frames are just over 10 of the 20 seconds. The one extra frame keeps a rounding
            // error from leaving the text at 49%.
            engine.run_frames(static_cast<std::uint64_t>(each.frames_to_half));
            EXPECT_EQ(text->text, each.half);
        }
        // The extra 100 frames carry the count well past its end: the short case needs 3 frames
        // and gets 102. Text and fill must then stay at 100% and 1, and the count must have
        // switched itself off.
        engine.run_frames(static_cast<std::uint64_t>(each.length * 60) + 100);
        EXPECT_EQ(text->text, "100%") << each.length;
        EXPECT_FLOAT_EQ(bar->fillAmount, 1) << each.length;
        EXPECT_TRUE(progress->VideoReadyNow) << each.length;
        EXPECT_FALSE(progress->startCalculate) << each.length;
    }
}

}  // namespace
}  // namespace tavo
