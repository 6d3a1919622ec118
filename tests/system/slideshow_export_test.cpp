// The slideshow in the export scene: the theme and its photos carried over, the progress length
// of whole seconds, the stretch target of the quality, and the end of the theme ending the
// recording.
#include <gtest/gtest.h>

#include "export/apply_export_setting.hpp"
#include "export/replay_cam.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "slideshow/slideshow_data_export.hpp"
#include "template/texture_add.hpp"
#include "tests/system/slideshow_fixture.hpp"

namespace tavo {
namespace {

using testing::MovieShape;
using testing::SlideshowTest;

// Runs the slideshow fixture with a renderer added to its engine. The constructor registers it
// after the base class has loaded the preview scene, so it is in place before a test body enters
// the export scene.
class SlideshowExportTest : public SlideshowTest {
  public:
    SlideshowExportTest() {
        // The recorder records what the renderer draws.
        engine().provide(std::make_shared<SceneRenderer>(engine(), false, 1));
    }
};

// Loads two movie themes in turn and exports the second, so the expected length of 42 can't be
// left over from the first, which gives 43.
TEST_F(SlideshowExportTest, TheExportPlaysTheThemeAgainWithItsPhotosAndWholeSeconds) {
    MovieShape shape;
    // Two slots for three photos, so the first two photos can be told apart by slot while the
    // third has no slot at the start.
    shape.slots = 2;
    // A single entry counts for every photo here: 3 photos at 2 s make the 6 in the sum below.
    shape.photo_times = {2};
    shape.clips = {1, 1, 1};
    shape.base_time = 36.6f;  // 3 photos: 6 + 3 + 36.6 - 1 - 1 = 43.6
    load(photo_payload(3), payload(theme_archive(shape), "Movie"));
    ASSERT_TRUE(system_.run_until([&] { return music().isSoundPlaying; }));
    // The fraction is cut, not rounded: 43.6 gives 43, where rounding would give 44.
    EXPECT_EQ(ShowToast::totalThemeTime, 43);
    shape.base_time = 35.6f;  // 42.6 s
    // The second archive gets its own file name, so the first one's path isn't reused.
    load(photo_payload(3), payload(theme_archive(shape, {}, "second.zip"), "Movie"));
    ASSERT_TRUE(system_.run_until([&] { return music().isSoundPlaying; }));
    ASSERT_EQ(ShowToast::totalThemeTime, 42);

    system_.send("SettingController", "OnSelectQuality", "480");
    // Choosing a quality leads to the export scene, so the exporter's instance has to be tested
    // before it is dereferenced.
    ASSERT_TRUE(system_.run_until([&] {
        return ApplyExportSetting::instance && ApplyExportSetting::instance->startCalculate;
    }));
    ApplyExportSetting& exporter = *ApplyExportSetting::instance;
    EXPECT_FLOAT_EQ(exporter.TotalLength, 42);
    GameObject* copy = toast().showPreview.get();
    // A missing copy has to end the test here, as the next lines dereference it.
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->parent(), engine().find_object("PhotoslideshowTheme"));
    engine().run_frames(2);
    // The theme in the export shows the photos chosen in the preview.
    ASSERT_EQ(photos().size(), 3u);
    // The loop instance now belongs to the theme placed in the export scene; its slots must hold
    // the same sprites as the shared photo list, in list order.
    ASSERT_TRUE(VideoImageLoop::instance);
    ASSERT_EQ(VideoImageLoop::instance->VideoImg.size(), 2u);
    EXPECT_EQ(photo_in(*VideoImageLoop::instance->VideoImg[0]), 0);
    EXPECT_EQ(photo_in(*VideoImageLoop::instance->VideoImg[1]), 1);
    ASSERT_TRUE(ReplayCam::instance);
    EXPECT_TRUE(ReplayCam::instance->IsRecording);

    // The theme's end stops the recording, which the host then finishes.
    copy->get_component<StopCapturing>()->stopCaptur();
    // One of the three host calls is enough, because which one ends a recording depends on how the
    // song is handled.
    ASSERT_TRUE(system_.run_until([&] {
        return !system_.calls_named("WithAudiocreateVideo").empty() ||
               !system_.calls_named("createVideo").empty() ||
               !system_.calls_named("prepareSongForCreateVideo").empty();
    }));
    EXPECT_FALSE(system_.logged("Error In Stop Recording"));
}

// Adds the start component to a scene by hand and checks which of the three textures the final
// camera ends up drawing into.
TEST_F(SlideshowExportTest, TheStartOfItsOwnPointsTheFinalCameraAtTheStretcherOfTheQuality) {
    GameObject& holder = engine().active_scene()->create_object("TextureAdd");
    auto& textures = *holder.add_component<TextureAdd>();
    auto& camera = *engine().active_scene()->create_object("FinalCamera").add_component<Camera>();
    textures._FinalOutPutCamera = &camera;
    engine().step();
    // Pairs a quality with a pointer to the member that should hold its texture, so one loop body
    // serves the three cases.
    struct Case {
        int quality;
        Ref<RenderTexture> TextureAdd::*target;
    } cases[] = {{720, &TextureAdd::_Strechar_720},
                 {480, &TextureAdd::_Strechar_480},
                 {360, &TextureAdd::_Strechar_360}};
    // A new start component is made for every case, since a component that has already started
    // wouldn't read the changed quality.
    for (const Case& each : cases) {
        ExportController::instance->VideoQuality = each.quality;
        engine().active_scene()->create_object("Start").add_component<SlideshowDataExport>();
        engine().step();
        // Without this check a camera with no target would equal a texture that was never made.
        ASSERT_TRUE(textures.*each.target) << each.quality;
        EXPECT_EQ(camera.targetTexture.get(), (textures.*each.target).get()) << each.quality;
    }
}

// Uses the story theme with orientation 2, so the variant at index 2 must be the active one in the
// new copy.
TEST_F(SlideshowExportTest, TheStartOfItsOwnPlacesTheThemeAfterAMoment) {
    load(photo_payload(2), payload(theme_archive({}), "Story", "2"));
    GameObject* shown = toast().showPreview.get();
    GameObject& loader = engine().active_scene()->create_object("MainLoader");
    // Switched off beforehand so that the later check proves the start component turned it on.
    loader.set_active(false);
    auto& start =
        *engine().active_scene()->create_object("Start").add_component<SlideshowDataExport>();
    start.MainLoader = &loader;
    engine().run_frames(5);
    EXPECT_EQ(toast().showPreview.get(), shown) << "not before 0.3 s";
    // Fifteen frames have run by now, enough to pass the 0.3 s that five frames fall short of.
    engine().run_frames(10);
    // A different pointer shows that a new copy was placed, not that the old one was moved.
    ASSERT_NE(toast().showPreview.get(), shown);
    EXPECT_TRUE(loader.active_self());
    EXPECT_TRUE(story().AllTheme[2]->active_self());
    EXPECT_FALSE(story().AllTheme[1]->active_self());
}

}  // namespace
}  // namespace tavo
