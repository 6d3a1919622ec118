// The preview controller on the real preview scene: host messages, buttons, the pause that
// follows the song, the back key and the start of the export.
#include <gtest/gtest.h>

#include <memory>

#include "app/export_controller.hpp"
#include "app/named_peer.hpp"
#include "app/show_toast.hpp"
#include "audiosync/select_music.hpp"
#include "platform/core/device_keys.hpp"
#include "preview/seekbar_manager.hpp"
#include "preview/setting_controller.hpp"
#include "template/filter_data.hpp"
#include "template/select_text.hpp"
#include "template/template_loader.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

// Stands in for the slideshow loader where that folder is not part of the build: the back key
// reads its loading flag by name.
class SlideshowLoaderStandIn : public Behaviour<SlideshowLoaderStandIn> {
  public:
    // The name carries a prefix, while the back key test finds the type by "LoadSlideshow" alone.
    static constexpr std::string_view type_name = "Quillon.LoadSlideshow";
    bool ISLoadingTemplate = false;
    // Describing the field makes it reachable by name, which the back key test needs when it sets
    // the flag through NamedPeer.
    static void describe(Describer<SlideshowLoaderStandIn>& d) { d.TAVO_FIELD(ISLoadingTemplate); }
};

// Fixture for the cases that can share one way of starting: preview scene loaded and two frames
// run, so that the first-frame work is done before a test looks. Most cases then send a host
// message and step the engine, because the effects are checked after a frame. The tests that need
// a fresh engine for each row build their own harness instead.
class Preview : public ::testing::Test {
  protected:
    Preview() : system_(data_.path()) {
        system_.engine().load_scene("_PreviewScreen");
        system_.engine().run_frames(2);
    }
    SettingController& controller() { return *SettingController::instance; }
    ExportController& state() { return *ExportController::instance; }
    ShowToast& toast() { return *ShowToast::instance; }
    bool shown(const Ref<GameObject>& object) { return object->active_self(); }
    // A short song of silence, loaded into the song's player and playing.
    void play_song(const std::string& name) {
        audio::AudioFormat format = system_.engine().service<AudioSystem>()->format();
        // The samples are taken at the engine's own format. A vector built from a size alone is
        // filled with zeros, which is silence: 48000 Hz would give 48000 * 2 * 4 = 384000 samples.
        auto data = std::make_shared<const audio::AudioClip>(
            name, format, std::vector<float>(static_cast<std::size_t>(format.sample_rate * 2 * 4)));
        // The player gets a plain pointer further down, so the clip is kept in the fixture; as a
        // local it would be destroyed when this function returns, while the song is still playing.
        clip_ = std::make_unique<AudioClip>(data);
        // The name matters beyond the log: the final export builds a template song's file name
        // from it.
        clip_->set_name(name);
        AudioSource& player = *SelectMusic::instance->_AudioSource;
        player.clip = clip_.get();
        player.Play();
    }
    // Comes before system_ for a reason: the constructor hands this folder's path to the harness,
    // and members are built in the order they are declared.
    TemporaryFolder data_;
    SystemHarness system_;
    std::unique_ptr<AudioClip> clip_;
};

TEST_F(Preview, FirstFrameTakesTheSlidersAndOffersToRemoveTheWatermark) {
    // The state has to hold what the scene's sliders show, so the expected values are read from
    // the sliders and not written down here.
    EXPECT_FLOAT_EQ(state()._beatsValue, controller().Beats->value);
    EXPECT_FLOAT_EQ(state()._sumulationValue, controller().Simmulation->value);
    EXPECT_EQ(state().VideoQuality, 720);
    EXPECT_TRUE(shown(controller().WaterMarkRemover));
    system_.send("SettingController", "RemoveWaterMark");
    system_.engine().step();
    EXPECT_FALSE(shown(controller().WaterMarkRemover));
    EXPECT_TRUE(state().IsRemoveWaterMark);
}

TEST_F(Preview, ChangeCanvasRebuildsOnlyForAnotherSize) {
    // The size is held in two places, and both start at "0" so that the first row really asks for
    // the size already in use. The loading flag starts false so that a rise can be seen.
    state().CurrentSize = "0";
    TemplateLoader::instance->_UserData.CurrentSize = "0";
    TemplateLoader::instance->_UserData.PrefabName = "Hearts";
    TemplateLoader::instance->IsDataLoading = false;
    const struct {
        const char* code;
        bool rebuilds;
    } cases[] = {{"0", false}, {"9", false}, {"", false}, {"2", true}};
    // The row that rebuilds has to stay last. The panel and the canvas flag are reset for every
    // row, but the loading flag and the stored size are not, so after "2" the rows expecting false
    // and "0" would fail.
    for (const auto& each : cases) {
        controller()._MyLoadingPanel->set_active(false);
        SelectText::instance->IsCanvasChange = false;
        system_.send("SettingController", "ChangeCanvas", each.code);
        system_.engine().step();
        EXPECT_EQ(shown(controller()._MyLoadingPanel), each.rebuilds) << each.code;
        EXPECT_EQ(SelectText::instance->IsCanvasChange, each.rebuilds) << each.code;
        EXPECT_EQ(TemplateLoader::instance->IsDataLoading, each.rebuilds) << each.code;
        // A refused code must not be stored: after "9" or an empty text the template data still
        // says "0".
        EXPECT_EQ(TemplateLoader::instance->_UserData.CurrentSize, each.rebuilds ? each.code : "0")
            << each.code;
    }
    EXPECT_EQ(TemplateLoader::instance->_UserData.PrefabName, "Hearts") << "the rest is copied";
    EXPECT_TRUE(system_.logged("unknown size code '9'"));
}

// A successful choice leaves the preview scene, so every row gets a new folder and harness;
// otherwise the second row would start in the export scene.
TEST(PreviewExport, QualityChoiceExportsOnlyForTheThreeQualities) {
    const struct {
        const char* quality;
        int stored;
        bool exports;
    } cases[] = {{"360", 360, true},
                 {"480", 480, true},
                 {"720", 720, true},
                 {"1080", 720, false},
                 {"x", 720, false}};
    for (const auto& each : cases) {
        TemporaryFolder data;
        SystemHarness system(data.path());
        system.engine().load_scene("_PreviewScreen");
        system.engine().run_frames(2);
        system.send("SettingController", "OnSelectQuality", each.quality);
        system.engine().run_frames(2);
        // This flag is raised for the refused qualities as well, so it does not tell whether an
        // export started. The active scene does.
        EXPECT_TRUE(ExportController::instance->IsExport) << each.quality;
        EXPECT_EQ(ExportController::instance->VideoQuality, each.stored) << each.quality;
        EXPECT_EQ(system.active_scene(), each.exports ? "_ExportScene" : "_PreviewScreen")
            << each.quality;
    }
}

TEST_F(Preview, FinalExportNamesATemplateSongAndKeepsADeviceSong) {
    play_song("Hearts Beat");
    // Origin "0" is a song of the template: its empty path becomes the clip's name with ".mp3"
    // added. Origin "1" is a song from the device, whose path must come through untouched.
    const struct {
        const char* origin;
        const char* path_before;
        const char* path_after;
    } cases[] = {{"0", "", "Hearts Beat.mp3"}, {"1", "/music/mine.mp3", "/music/mine.mp3"}};
    for (const auto& each : cases) {
        toast().SDCardorDefalt = each.origin;
        toast().AudioPath = each.path_before;
        // Called directly and twice within one frame, so the paths can be compared before the
        // scene changes. The switch to the export scene is checked after the step below.
        controller().FinalExport();
        EXPECT_EQ(toast().AudioPath, each.path_after) << each.origin;
    }
    system_.engine().step();
    EXPECT_EQ(system_.active_scene(), "_ExportScene");
}

TEST_F(Preview, FitButtonsCycleFillStretchFit) {
    controller()._VideoPositionBtnParent->set_active(true);
    // Joins the names of all the buttons that are switched on, so two at once would read "fitfill"
    // and none would be empty; a single comparison thus checks that exactly one is showing.
    auto visible = [&] {
        std::string which;
        for (const auto& [name, button] : {std::pair{"fit", controller()._FitToScreenbtn},
                                           std::pair{"fill", controller()._Fillbtn},
                                           std::pair{"stretch", controller()._Stretchbtn}}) {
            if (button->active_self()) {
                which += name;
            }
        }
        return which;
    };
    ASSERT_EQ(visible(), "fit");
    const struct {
        const char* tap;
        const char* then_visible;
    } taps[] = {{"FitToScreen", "fill"}, {"Fill", "stretch"}, {"Stretch", "fit"}};
    // The order of the rows matters, since a tap is sent for the button that the row before left
    // visible.
    for (const auto& each : taps) {
        system_.send("SettingController", each.tap);
        system_.engine().step();
        EXPECT_EQ(visible(), each.then_visible) << each.tap;
    }
}

TEST_F(Preview, FavouritePictureForZeroAndForAnythingElse) {
    std::vector<std::unique_ptr<Sprite>> sprites;
    // The scene's own pictures are replaced by two blank ones, told apart by address. The local
    // vector owns them and the controller is handed plain pointers.
    controller()._FavTemplateSprite.clear();
    for (int i = 0; i < 2; ++i) {
        sprites.push_back(std::make_unique<Sprite>(render::Sprite{}));
        controller()._FavTemplateSprite.push_back(sprites.back().get());
    }
    // Only "0" selects the first picture; other text, even empty, selects the second. The "0" rows
    // in between put the first picture back, so that "x" and the empty text each have to cause a
    // change.
    const struct {
        const char* state;
        int picture;
    } cases[] = {{"1", 1}, {"0", 0}, {"x", 1}, {"0", 0}, {"", 1}};
    for (const auto& each : cases) {
        system_.send("SettingController", "ChangefavouriteButtonSprite", each.state);
        system_.engine().step();
        EXPECT_EQ(controller()._FavTempButtonImage->sprite.get(),
                  sprites[static_cast<std::size_t>(each.picture)].get())
            << each.state;
    }
}

TEST_F(Preview, TheScenesFavouriteButtonShowsBothPicturesAndTheSettingPanelSlides) {
    ASSERT_EQ(controller()._FavTemplateSprite.size(), 2u);
    Sprite* not_favourite = controller()._FavTemplateSprite[0].get();
    Sprite* favourite = controller()._FavTemplateSprite[1].get();
    ASSERT_TRUE(not_favourite && favourite);
    EXPECT_NE(not_favourite, favourite);
    EXPECT_EQ(controller()._FavTempButtonImage->sprite.get(), not_favourite)
        << "a template starts as no favourite";
    // "1" goes first because the button already shows the other picture; starting with "0" would
    // pass without any change.
    for (const auto& [message, shown] : {std::pair{"1", favourite}, {"0", not_favourite}}) {
        system_.send("SettingController", "ChangefavouriteButtonSprite", message);
        system_.engine().step();
        EXPECT_EQ(controller()._FavTempButtonImage->sprite.get(), shown) << message;
    }

    Animator* animator = controller()._SettingPanel.get();
    ASSERT_NE(animator, nullptr);
    GameObject& panel = animator->game_object();
    auto height = [&] { return panel.rect.anchored_position.y; };
    // Measured before the first click, so the panel's resting place comes from the scene and open
    // or closed is judged relative to it.
    const float closed = height();
    // "2" arrives while the panel is open and must leave it open. The empty text arrives while it
    // is closed and must not open it.
    const struct {
        const char* state;
        bool open;
    } clicks[] = {{"1", true}, {"2", true}, {"0", false}, {"", false}, {"1", true}};
    for (const auto& each : clicks) {
        system_.send("SettingController", "OnSettingButtonClick", each.state);
        // The panel is moved by an animation, so its position is read after thirty frames and not
        // straight after the click.
        system_.engine().run_frames(30);
        if (each.open) {
            EXPECT_GT(height(), closed + 100) << "open after '" << each.state << "'";
        } else {
            EXPECT_FLOAT_EQ(height(), closed) << "closed after '" << each.state << "'";
        }
    }
}

TEST(PreviewTexts, TextPanelOpensTheEditorOnlyWithTexts) {
    // Either list is enough to open the editor. With both empty the host is told that there is
    // nothing to edit.
    const struct {
        std::vector<std::string> slots, titles;
        const char* expected_call;
    } cases[] = {{{}, {}, "NoEditableTextPanel"},
                 {{"Happy"}, {}, "EditInput"},
                 {{}, {"Title"}, "EditInput"}};
    for (const auto& each : cases) {
        TemporaryFolder data;
        SystemHarness system(data.path());
        system.engine().load_scene("_PreviewScreen");
        system.engine().run_frames(2);
        ExportController::instance->_myTextData_particle.data = each.slots;
        ExportController::instance->_myTextData_Title.data = each.titles;
        system.send("SettingController", "ShowTextPanel", "ignored");
        system.engine().step();
        std::vector<HostCall> none = system.calls_named("NoEditableTextPanel");
        std::vector<HostCall> edit = system.calls_named("EditInput");
        // The two calls exclude each other: one message must lead to one call in total, which also
        // makes the access to the first entry below valid.
        ASSERT_EQ(none.size() + edit.size(), 1u) << each.expected_call;
        if (std::string(each.expected_call) == "NoEditableTextPanel") {
            EXPECT_EQ(none.front().args, std::vector<std::string>{""});
            continue;
        }
        // The editor's argument is read back as a record and both lists are compared, so the empty
        // one must arrive too. The assert comes first because text that cannot be parsed yields no
        // record to look into.
        std::optional<EditableTextData> sent =
            parse_record<EditableTextData>(edit.front().args.at(0));
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->_myTextData_particle.data, each.slots);
        EXPECT_EQ(sent->_myTextData_Title.data, each.titles);
    }
}

TEST_F(Preview, UserVideoPausesWithTheSongExceptWhileLoading) {
    state().IsSelectedVideo = true;
    controller().ReplayButton_MainPreview->set_active(false);
    // No song is playing at this point, which would normally pause the preview. The visible
    // loading panel holds that back, so time keeps running and the replay button stays hidden.
    controller()._MyLoadingPanel->set_active(true);
    system_.engine().run_frames(3);
    EXPECT_FALSE(shown(controller().ReplayButton_MainPreview)) << "suspended while loading";
    EXPECT_EQ(system_.engine().time().time_scale, 1);

    controller()._MyLoadingPanel->set_active(false);
    // Hiding the panel is enough: the next frame finds the song stopped, shows the button and sets
    // the time scale to 0. Frames still run at scale 0, which is how the restarted song is noticed
    // below.
    system_.engine().step();
    EXPECT_TRUE(shown(controller().ReplayButton_MainPreview)) << "the song has stopped";
    EXPECT_EQ(system_.engine().time().time_scale, 0);

    play_song("Loop");
    system_.engine().step();
    EXPECT_FALSE(shown(controller().ReplayButton_MainPreview));
    EXPECT_EQ(system_.engine().time().time_scale, 1);
}

TEST_F(Preview, BeatTemplateFreezesWhenTheSongStopsAndReplayRestarts) {
    // No user video is selected here, so this covers the pause of a template preview. Its hold is
    // the data loading flag, not the loading panel.
    state().endTime = 4;
    TemplateLoader::instance->IsDataLoading = true;
    system_.engine().run_frames(2);
    EXPECT_EQ(system_.engine().time().time_scale, 1) << "held while data loads";
    TemplateLoader::instance->IsDataLoading = false;
    system_.engine().step();
    EXPECT_EQ(system_.engine().time().time_scale, 0);
    EXPECT_TRUE(controller()._IsPaused);
    EXPECT_TRUE(shown(controller().ReplayButton_MainPreview));

    // The song is started before the replay message is handled, so the frame that resumes time
    // finds it playing and has no reason to freeze again.
    play_song("Beat");
    system_.send("SettingController", "OnReplayClick");
    system_.engine().step();
    EXPECT_EQ(system_.engine().time().time_scale, 1);
    EXPECT_FALSE(controller()._IsPaused);
    EXPECT_FALSE(shown(controller().ReplayButton_MainPreview));
    // Without a filter template there is no animation to restart. That is logged, and the preview
    // resumes all the same.
    EXPECT_TRUE(system_.logged("Filter animation not restarted: no filter template on show"));
}

TEST_F(Preview, ReplayRestartsTheSingleImageAnimationAndTheBar) {
    // Two states are enough: one to be caught in and one to return to. They name no clips, so the
    // loader passed in can return nothing.
    std::unique_ptr<AnimatorController> states =
        AnimatorController::parse(Json::parse(R"({"states": [{"name": "0"}, {"name": "1"}]})"),
                                  "test", [](const std::string&) { return nullptr; });
    GameObject& theme = system_.engine().active_scene()->create_object("Theme");
    Animator* animator = theme.add_component<Animator>();
    animator->controller = states.get();
    theme.add_component<FilterData>()->_MyAnimator = animator;
    // Replay finds the animator through this template and its FilterData, so both links have to be
    // set. The flag below selects the single image case.
    TemplateLoader::instance->CurrentSingleImageTemplate = &theme;
    state()._IsMultiTransaction = false;
    state().startTime = 1;
    state().endTime = 7;
    // Starts halfway through the other state with time stopped, so a replay that did nothing would
    // fail on the state, its time and the time scale.
    animator->play("1", 0.5f);
    system_.engine().set_time_scale(0);
    system_.send("SettingController", "OnReplayClick");
    system_.engine().step();
    EXPECT_EQ(animator->current_state(), "0");
    // A small margin instead of zero, since the frame that handles the replay may already move the
    // animation on.
    EXPECT_LT(animator->state_time(), 0.1);
    EXPECT_EQ(system_.engine().time().time_scale, 1);
    EXPECT_TRUE(SeekbarManager::instance->startTimeCalculation);
    // The bar's length is the span of the section, 7 - 1 = 6 seconds, and not its end time.
    EXPECT_FLOAT_EQ(SeekbarManager::instance->TotalSecond, 6);
    EXPECT_FALSE(system_.logged("Filter animation not restarted"));
}

TEST_F(Preview, BackKeyAsksForTheDialogExceptWhileASlideshowLoads) {
    auto keys = std::make_shared<DeviceKeys>(system_.engine());
    system_.engine().provide(keys);
    TypeRegistry& types = system_.engine().types();
    if (!types.find("LoadSlideshow")) {
        types.add<SlideshowLoaderStandIn>();
    }
    GameObject& holder = system_.engine().active_scene()->create_object("LoadSlideshow");
    holder.add_component(*types.find("LoadSlideshow"));
    // The dialog is held back only when both flags are true; a loading flag without the slideshow,
    // or a slideshow that has finished loading, still asks for it.
    const struct {
        bool slideshow, loading;
        std::size_t dialogs;
    } cases[] = {{false, true, 1}, {true, false, 1}, {true, true, 0}};
    for (const auto& each : cases) {
        toast().isPhotoSlideshow = each.slideshow;
        ASSERT_TRUE(NamedPeer("LoadSlideshow").set("ISLoadingTemplate", each.loading));
        // The calls of earlier rows stay in the record, so a row is judged by the difference.
        std::size_t before = system_.calls_named("mShowBackFromPreviewDailog").size();
        keys->press(DeviceKey::escape);
        system_.engine().run_frames(2);
        EXPECT_EQ(system_.calls_named("mShowBackFromPreviewDailog").size() - before, each.dialogs)
            << each.slideshow << each.loading;
    }
}

TEST_F(Preview, ZoomAndAndroidLevelRefuseTextThatIsNoNumber) {
    controller().RawImageWidth = 400;
    controller().RawImageHeight = 800;
    const struct {
        bool on_width;
        const char* value;
        float width, height;
    } cases[] = {{true, "200", 200, 400},
                 {false, "200", 100, 200},
                 {true, "wide", 100, 200},
                 {true, "", 100, 200}};
    for (const auto& each : cases) {
        controller().ZoomDependencyOnWidth = each.on_width;
        system_.send("SettingController", "VideoSizeChange", each.value);
        system_.engine().step();
        EXPECT_FLOAT_EQ(state().RawImageWidth, each.width) << each.value;
        EXPECT_FLOAT_EQ(state().RawImageHeight, each.height) << each.value;
    }
    // The last accepted value also survives the refused ones.
    EXPECT_FLOAT_EQ(controller().CurrentValue, 200);
    system_.send("SettingController", "checkAndroidVersion", "24");
    // Text that merely begins with a number is refused as a whole: "30x" must not become 30, so
    // the level stays at 24 from the message before.
    system_.send("SettingController", "checkAndroidVersion", "30x");
    system_.engine().step();
    EXPECT_EQ(toast().androidVertion, 24);
    EXPECT_TRUE(system_.logged("SettingController.checkAndroidVersion failed: not a whole number"));
}

TEST_F(Preview, NothingChangedUnmutesTheSongAndHidesTheLoadingPanel) {
    // Both start in the opposite of the expected state, so a message that had no effect would fail
    // the two checks.
    SelectMusic::instance->_AudioSource->mute = true;
    controller()._MyLoadingPanel->set_active(true);
    system_.send("SettingController", "NothingIsChanged", "");
    system_.engine().step();
    EXPECT_FALSE(SelectMusic::instance->_AudioSource->mute);
    EXPECT_FALSE(shown(controller()._MyLoadingPanel));
}

}  // namespace
}  // namespace tavo
