// The preview scene's catalogues as the build packs them: the photo templates, the stage and
// the buttons of the catalogue archive, live pictures of the user's photo.
#include <gtest/gtest.h>

#include "platform/visuals/scene_renderer.hpp"
#include "tests/preview/live_preview_fixture.hpp"

namespace tavo::testing {
namespace {

// Each test starts from a freshly loaded preview scene and a two-coloured photo. Tests that look
// at pixels provide a renderer themselves; the others check only objects and their active state.
class PreviewCatalogues : public ::testing::Test {
  protected:
    // The scene is loaded and run for two frames before the instances are fetched, since they
    // belong to objects of that scene.
    PreviewCatalogues() : system_(data_.path()) {
        system_.engine().load_scene("_PreviewScreen");
        system_.engine().run_frames(2);
        creator = LivePreviewCreator::instance.get();
        state = ExportController::instance.get();
        PixelImage image(40, 40);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Rows 0 to 19 are reddish and rows 20 to 39 bluish, so a picture that is flipped,
                // blank or drawn without the photo can be told from a right one.
                image.pixels[y * 40 + x] = y < 20 ? 0xffe04040u : 0xff4080e0u;
            }
        }
        auto texture = render::Texture::from_image(std::move(image));
        photo_ =
            std::make_unique<Sprite>(render::Sprite{texture, {0, 0, 40, 40}, {0.5f, 0.5f}, 100});
    }

    // Declared before system_, which is built on its path; members are destroyed in reverse, so
    // the folder outlives the harness that uses it.
    TemporaryFolder data_;
    SystemHarness system_;
    std::unique_ptr<Sprite> photo_;
    // Borrowed from the scene's singletons and valid only while system_ lives; null if the scene
    // did not create them.
    LivePreviewCreator* creator = nullptr;
    ExportController* state = nullptr;
};

TEST_F(PreviewCatalogues, TheSceneNamesEveryCatalogueEntryAndTheStageAndButtons) {
    ASSERT_NE(creator, nullptr);
    EXPECT_FALSE(system_.logged("cannot be loaded"));
    // The sizes are asserted first because the loops below would pass without checking anything on
    // an empty list.
    ASSERT_EQ(creator->FilterList.size(), 3u);
    ASSERT_EQ(creator->TransitionList.size(), 3u);
    ASSERT_EQ(creator->VideoEffectList.size(), 3u);
    for (const auto& entry : creator->FilterList) {
        EXPECT_TRUE(entry.Filter) << entry.FilterName;
    }
    for (const auto& entry : creator->TransitionList) {
        EXPECT_TRUE(entry.Transition) << entry.TransitionName;
    }
    for (const auto& entry : creator->VideoEffectList) {
        EXPECT_TRUE(entry.VideoEffect && entry.Thumb) << entry.VideoEffectName;
    }
    EXPECT_TRUE(SettingController::instance->_SelectedThemeBorder);
    EXPECT_TRUE(SettingController::instance->_UnSelectedThemeBorder);
}

TEST_F(PreviewCatalogues, AnOpenFilterPanelShowsTheUsersPhotoThroughEveryFilter) {
    auto renderer = std::make_shared<SceneRenderer>(system_.engine(), true);
    system_.engine().provide(renderer);
    state->CurrentSize = "0";
    // Set before ApplyUserImageToLiveFilter, which takes no argument and so has to find the photo
    // in the shared state.
    state->_UserImage = photo_.get();
    creator->GenerateLivePreviewForFilter("0");
    creator->ApplyUserImageToLiveFilter();
    creator->FilterSelector(0);
    system_.send("LivePreviewCreator", "ActivateFilterSelector");
    system_.engine().run_frames(3);
    EXPECT_FALSE(system_.logged("Live Preview Error"));
    ASSERT_EQ(creator->LiveFilterButtonList.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(creator->FilterList[i].FilterName);
        GameObject* button = creator->LiveFilterButtonList[i].get();
        EXPECT_EQ(part(button, {1, 0, 0})->get_component<Text>()->text,
                  creator->FilterList[i].FilterName);
        // Samples are taken in the middle column, a quarter and three quarters of the way down,
        // far from the line where the two colours meet.
        const PixelImage& live = creator->stage_targets()[i]->target->texture()->image();
        // The photo's red top half and blue bottom half come through the filter.
        std::uint32_t top = live.pixels[live.width * (live.height / 4) + live.width / 2];
        std::uint32_t bottom = live.pixels[live.width * (3 * live.height / 4) + live.width / 2];
        // Red sits in bits 16 to 23 and blue in bits 0 to 7. Comparing the channels with each
        // other, not with fixed colours, leaves each filter free to change the tint. The plain
        // photo would give 0xe0 against 0x40 on top and the reverse below.
        EXPECT_GT((top >> 16) & 0xff, top & 0xff) << std::hex << top;
        EXPECT_GT(bottom & 0xff, (bottom >> 16) & 0xff) << std::hex << bottom;
    }
    // FilterSelector(0) was called above, so the first button must carry the selected border.
    EXPECT_EQ(
        part(creator->LiveFilterButtonList[0].get(), {2})->get_component<Image>()->sprite.get(),
        SettingController::instance->_SelectedThemeBorder.get());
}

// No renderer is provided here, as only the strip's active state matters. It is read through the
// hierarchy, so an inactive parent counts as hidden too.
TEST_F(PreviewCatalogues, TheStripOfLivePicturesShowsOnlyWithItsPanel) {
    state->CurrentSize = "0";
    creator->GenerateLivePreviewForFilter("0");
    GameObject& strip = *creator->ThemePreviewParent;
    EXPECT_FALSE(strip.active_in_hierarchy()) << "every panel closed";
    const struct {
        const char* open;
        bool several_photos;
        bool video_effects;
    } panels[] = {{"ActivateFilterSelector", false, false},
                  {"ActivateTransitionSelector", true, false},
                  {"ActivateVideoEffectSelector", false, true}};
    for (const auto& each : panels) {
        SCOPED_TRACE(each.open);
        // Set before the panel is opened: filters go with a single photo and transitions with
        // several.
        state->_IsMultiTransaction = each.several_photos;
        system_.send("LivePreviewCreator", each.open);
        system_.engine().step();
        EXPECT_TRUE(strip.active_in_hierarchy());
        // The video effect panel has a closing method of its own, while filters and transitions
        // share one.
        if (each.video_effects) {
            creator->DeactivateVideoEffectSelector();
        } else {
            creator->DeactivateFilterOrTransitions();
        }
        system_.engine().step();
        EXPECT_FALSE(strip.active_in_hierarchy());
    }
}

TEST_F(PreviewCatalogues, ACatalogueRebuiltWhileItsPanelIsOpenShowsLivePictures) {
    auto renderer = std::make_shared<SceneRenderer>(system_.engine(), true);
    system_.engine().provide(renderer);
    state->CurrentSize = "0";
    state->_UserImage = photo_.get();
    // Both rounds run in the same scene, so the transitions are built after the filters have been
    // shown and their panel closed.
    for (bool several : {false, true}) {
        SCOPED_TRACE(several ? "transitions" : "filters");
        state->_IsMultiTransaction = several;
        several ? creator->GenerateLivePreviewForTransition("0")
                : creator->GenerateLivePreviewForFilter("0");
        system_.send("LivePreviewCreator",
                     several ? "ActivateTransitionSelector" : "ActivateFilterSelector");
        system_.engine().step();
        // New photos while the panel is open build the catalogue again.
        several ? creator->GenerateLivePreviewForTransition("0")
                : creator->GenerateLivePreviewForFilter("0");
        if (several) {
            // All six slides are the same photo, which has no black pixel, so a dark picture
            // cannot be blamed on the slide that happens to be showing.
            state->_UserImages.assign(6, Ref<Object>(photo_.get()));
            creator->ApplyUserImageToLiveTransition({6, 30, 5});
        } else {
            creator->ApplyUserImageToLiveFilter();
        }
        system_.engine().run_frames(40);  // past the transitions' first slide
        // Three targets after two builds: the second build replaced the first one's stages instead
        // of adding to them.
        ASSERT_EQ(creator->stage_targets().size(), 3u);
        for (const auto& stage : creator->stage_targets()) {
            const PixelImage& live = stage->target->texture()->image();
            std::size_t lit = 0;
            for (std::uint32_t pixel : live.pixels) {
                // The mask drops the alpha byte, so opaque black, 0xff000000, counts as unlit.
                lit += (pixel & 0xffffffu) != 0;
            }
            // More than half the pixels must be lit, which tolerates dark borders or effects but
            // not a picture that was never drawn.
            EXPECT_GT(lit, live.pixels.size() / 2) << "the live picture stays black";
        }
        creator->DeactivateFilterOrTransitions();
    }
}

}  // namespace
}  // namespace tavo::testing
