// Building the catalogues: stages far from the preview with their render targets, live copies
// in the variant of the size, and the strip of buttons.
#include <gtest/gtest.h>

#include "platform/visuals/scene_renderer.hpp"
#include "tests/preview/live_preview_fixture.hpp"

namespace tavo::testing {
namespace {

// One size code with the numbers the build must give for it. Each render target is a fifth of the
// copy's rectangle in both directions, so the picture keeps its shape: size "1" has a rectangle of
// 720 by 900, which gives 720 / 5 = 144 by 900 / 5 = 180 pixels.
struct SizeCase {
    const char* size;
    int target_width, target_height;
    float rect_width, rect_height;
    int variant;  // child of the copy that is on
};

// The fixture is set up afresh for each size, so the running x position starts from the scene's 40
// every time and no stages are left over from the size before.
class FilterBuild : public LivePreviewTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FilterBuild, EveryEntryGetsAStageACopyInItsVariantAndAButton) {
    const SizeCase& size = GetParam();
    state->CurrentSize = size.size;
    creator->GenerateLivePreviewForFilter(size.size);
    ASSERT_EQ(creator->LivePreviewList.size(), 2u);
    ASSERT_EQ(creator->LiveFilterList.size(), 2u);
    // Both lists must hold the same objects in the same order. Comparing raw pointers would expose
    // a second set of copies even if it looked identical.
    EXPECT_EQ(live(creator->InstantiatedFilterList), live(creator->LiveFilterList));
    ASSERT_EQ(creator->LiveFilterButtonList.size(), 2u);
    ASSERT_EQ(creator->stage_targets().size(), 2u);
    // This is the next free place, not the last one used: stages at 40 and 760 leave it at 1480.
    EXPECT_EQ(creator->CurrentXPos, 40 + 2 * 720);
    EXPECT_TRUE(creator->LiveTransitionList.empty());
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        GameObject* stage = creator->LivePreviewList[i].get();
        ASSERT_NE(stage, nullptr);
        EXPECT_EQ(stage->parent(), nullptr);
        EXPECT_EQ(stage->world_position(), (Vec3{40.0f + 720.0f * i, -1000, 0}));
        GameObject* camera_object = part(stage, {0});
        EXPECT_FALSE(camera_object->active_self()) << "stage cameras render only with the panel";
        Camera* camera = camera_object->get_component<Camera>();
        RenderTexture* target = creator->stage_targets()[i].get();
        // Stage i must draw into target i. The button check further down relies on the same index,
        // which is what ties a button's picture to its stage.
        ASSERT_EQ(camera->targetTexture.get(), target);
        EXPECT_EQ(target->width(), size.target_width);
        EXPECT_EQ(target->height(), size.target_height);
        EXPECT_EQ(target->target->depth_bits(), 100);
        GameObject* rect = part(stage, {1, 0});
        // The stage template has a 10 by 10 rectangle and a 100 by 100 reference resolution, so
        // the values expected here show that the build has written both. The reference height
        // works out at about 1280.0016 rather than a round 1280, and it is the same for the three
        // sizes.
        EXPECT_EQ(rect->rect.size_delta, (Vec2{size.rect_width, size.rect_height}));
        auto* scaler = part(stage, {1})->get_component<CanvasScaler>();
        EXPECT_EQ(scaler->referenceResolution, (Vec2{720, 720 * 177.778f / 100}));

        GameObject* copy = creator->LiveFilterList[i].get();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->parent(), rect);
        EXPECT_FALSE(copy->active_self()) << "a filter copy waits for its panel";
        // Anchors from corner to corner with no extra size make the copy fill its rectangle, so it
        // takes the shape of the chosen size without numbers of its own.
        EXPECT_EQ(copy->rect.anchor_min, (Vec2{0, 0}));
        EXPECT_EQ(copy->rect.anchor_max, (Vec2{1, 1}));
        EXPECT_EQ(copy->rect.size_delta, (Vec2{0, 0}));
        EXPECT_EQ(copy->transform.local_position, (Vec3{0, 0, 0}));
        // All three variants are off in the template. The build therefore has to switch one on,
        // and switching on the wrong one or two at once fails here.
        for (int v = 0; v < 3; ++v) {
            EXPECT_EQ(part(copy, {static_cast<std::size_t>(v)})->active_self(), v == size.variant)
                << "variant " << v;
        }

        GameObject* button = creator->LiveFilterButtonList[i].get();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->parent(), strip());
        EXPECT_EQ(part(button, {0, 0, 0})->get_component<RawImage>()->texture.get(), target);
        EXPECT_EQ(part(button, {1, 0, 0})->get_component<Text>()->text,
                  creator->FilterList[i].FilterName);
        // The scene marks "Soft" as new and leaves "Neon" unmarked, so a badge that is always on
        // or always off fails for one of them.
        EXPECT_EQ(part(button, {3})->active_self(), creator->FilterList[i].isNew);
        // The select control is inactive in the button template, so the build has to turn it on.
        EXPECT_TRUE(part(button, {0, 2})->active_self());
    }
}

// The variant numbers follow the child order of the filter template: Portrait, InstaPortrait,
// Square.
INSTANTIATE_TEST_SUITE_P(Sizes, FilterBuild,
                         ::testing::Values(SizeCase{"0", 144, 256, 720, 1280, 0},
                                           SizeCase{"1", 144, 180, 720, 900, 1},
                                           SizeCase{"2", 144, 144, 720, 720, 2}));

// Transition copies differ from filter copies in being active straight after the build, before a
// panel is opened. Their variants are reached through the manager's own references rather than by
// child position.
TEST_F(LivePreviewTest, TransitionCopiesStayOnInTheirVariantWithOneButtonEach) {
    state->CurrentSize = "1";
    creator->GenerateLivePreviewForTransition("1");
    ASSERT_EQ(creator->LiveTransitionList.size(), 2u);
    ASSERT_EQ(creator->LiveTransitionButtonList.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        GameObject* copy = creator->LiveTransitionList[i].get();
        EXPECT_TRUE(copy->active_self());
        auto* manager = copy->get_component<MultipleImageManager>();
        EXPECT_FALSE(manager->PortraitObject->active_self());
        EXPECT_TRUE(manager->InstaPortraitObject->active_self());
        EXPECT_FALSE(manager->SquareObject->active_self());
        GameObject* button = creator->LiveTransitionButtonList[i].get();
        EXPECT_EQ(part(button, {1, 0, 0})->get_component<Text>()->text,
                  creator->TransitionList[i].TransitionName);
        EXPECT_EQ(part(button, {3})->active_self(), creator->TransitionList[i].isNew);
    }
}

TEST_F(LivePreviewTest, TheLandscapeSizeMakesNoButtonsAndNoRenderTargets) {
    // The landscape code, an empty string and an unknown code must all end the same way. The
    // rounds share one scene, so each also builds over what the round before left.
    for (const char* size : {"3", "", "7"}) {
        SCOPED_TRACE(size);
        state->CurrentSize = size;
        creator->GenerateLivePreviewForFilter(size);
        EXPECT_TRUE(creator->LiveFilterButtonList.empty());
        EXPECT_TRUE(creator->stage_targets().empty());
        for (const Ref<GameObject>& copy : creator->LiveFilterList) {
            for (const auto& variant : copy->children()) {
                EXPECT_FALSE(variant->active_self()) << "no variant is chosen";
            }
        }
        creator->GenerateLivePreviewForTransition(size);
        EXPECT_TRUE(creator->LiveTransitionButtonList.empty());
        EXPECT_TRUE(creator->stage_targets().empty());
        engine().step();
        EXPECT_TRUE(strip()->children().empty());
    }
}

TEST_F(LivePreviewTest, ABuildClearsTheOtherCatalogueStagesCopiesAndButtonsButKeepsThePlace) {
    state->CurrentSize = "0";
    creator->GenerateLivePreviewForFilter("0");
    // The lists are copied because the next build empties the creator's own. A Ref tests false
    // once its object is destroyed, so the copies can tell destruction from mere removal from a
    // list.
    std::vector<Ref<GameObject>> filter_stages = creator->LivePreviewList;
    std::vector<Ref<GameObject>> filter_copies = creator->LiveFilterList;
    std::vector<Ref<GameObject>> filter_buttons = creator->LiveFilterButtonList;
    // Weak pointers keep the test from owning the targets. They expire only when the last owner
    // has let go, so a target still held by a camera, a button or the creator would show up below.
    std::vector<std::weak_ptr<RenderTexture>> filter_targets;
    for (const auto& target : creator->stage_targets()) {
        filter_targets.push_back(target);
    }
    creator->GenerateLivePreviewForTransition("0");
    engine().step();
    for (const auto* list : {&filter_stages, &filter_copies, &filter_buttons}) {
        for (const Ref<GameObject>& each : *list) {
            EXPECT_FALSE(each) << "nothing of the filter catalogue is left";
        }
    }
    for (const auto& target : filter_targets) {
        EXPECT_TRUE(target.expired());
    }
    EXPECT_TRUE(creator->LiveFilterList.empty());
    EXPECT_TRUE(creator->InstantiatedFilterList.empty());
    EXPECT_TRUE(creator->LiveFilterButtonList.empty());
    EXPECT_EQ(creator->LivePreviewList.size(), 2u);
    EXPECT_EQ(strip()->children().size(), 2u);
    // The x position runs on across builds: the filters took 40 and 760, so the first transition
    // stage stands at 1480 and not at 40 again.
    EXPECT_EQ(creator->LivePreviewList[0]->world_position().x, 40.0f + 2 * 720);
    // Counting the scene's roots catches old stages that were dropped from the list but left
    // standing in the scene.
    int stages = 0;
    for (const auto& root : scene().roots()) {
        stages += root->name() == "Stage";
    }
    EXPECT_EQ(stages, 2);

    // Video effects have no stages, so this build must clear the transition catalogue and leave
    // nothing in its place but three buttons.
    creator->GenerateLivePreviewForVideoEffect("0");
    engine().step();
    EXPECT_TRUE(creator->LivePreviewList.empty());
    EXPECT_TRUE(creator->LiveTransitionList.empty());
    EXPECT_EQ(strip()->children().size(), 3u);
}

TEST_F(LivePreviewTest, AVideoEffectCatalogueOfAnySizeMakesOneThumbnailButtonPerEntry) {
    // Size "3" makes buttons here, unlike for filters and transitions. Each round builds over the
    // last, so a strip of three also proves that the earlier buttons are gone.
    for (const char* size : {"0", "1", "2", "3"}) {
        SCOPED_TRACE(size);
        state->CurrentSize = size;
        creator->GenerateLivePreviewForVideoEffect(size);
        engine().step();
        ASSERT_EQ(creator->LiveVideoEffectButtonList.size(), 3u);
        EXPECT_TRUE(creator->LivePreviewList.empty());
        EXPECT_TRUE(creator->stage_targets().empty());
        EXPECT_TRUE(creator->LiveVideoEffectList.empty());
        EXPECT_TRUE(creator->InstantiatedVideoEffectList.empty());
        EXPECT_EQ(strip()->children().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            GameObject* button = creator->LiveVideoEffectButtonList[i].get();
            const auto& entry = creator->VideoEffectList[i];
            EXPECT_EQ(part(button, {0, 0, 0})->get_component<Image>()->sprite.get(),
                      entry.Thumb.get());
            EXPECT_EQ(part(button, {1, 0, 0})->get_component<Text>()->text, entry.VideoEffectName);
            EXPECT_EQ(part(button, {3})->active_self(), entry.isNew);
            EXPECT_TRUE(part(button, {0, 2})->active_self());
        }
    }
}

TEST_F(LivePreviewTest, AnEntryWithoutATemplateLeavesAGapAndTheRestIsBuilt) {
    // The template is removed after the scene has loaded and before the build, so the build itself
    // meets the empty entry.
    creator->FilterList[0].Filter = nullptr;
    state->CurrentSize = "0";
    creator->GenerateLivePreviewForFilter("0");
    EXPECT_TRUE(system_.logged("Live Preview Error === filter 0: 'Soft' has no template"));
    ASSERT_EQ(creator->LiveFilterList.size(), 2u);
    // The failed entry keeps an empty slot in the copy list. Without it "Neon" would move to index
    // 0 and no longer match its button, its stage or its place in FilterList.
    EXPECT_FALSE(creator->LiveFilterList[0]);
    EXPECT_TRUE(creator->LiveFilterList[1]);
    ASSERT_EQ(creator->LiveFilterButtonList.size(), 2u) << "button i stays entry i";
    EXPECT_EQ(part(creator->LiveFilterButtonList[1].get(), {1, 0, 0})->get_component<Text>()->text,
              "Neon");
}

TEST_F(LivePreviewTest, AnOpenPanelsStageDrawsTheLiveCopyIntoItsTarget) {
    auto renderer = std::make_shared<SceneRenderer>(engine(), true);
    engine().provide(renderer);
    state->CurrentSize = "0";
    creator->GenerateLivePreviewForFilter("0");
    RenderTexture* target = creator->stage_targets()[0].get();
    engine().step();
    // Reads the middle pixel from rows stored one after another: for 144 by 256 that is index 144
    // * 128 + 72 = 18504. The image is fetched again on each call, so it shows the latest frame.
    auto centre = [&] {
        const PixelImage& image = target->target->texture()->image();
        return image.pixels[image.width * (image.height / 2) + image.width / 2];
    };
    // The mask drops the top byte, so only the three colour bytes have to be zero.
    EXPECT_EQ(centre() & 0x00ffffffu, 0u) << "closed: the stage does not draw";
    // Opening the panel switches the stage cameras on; the step after it is what draws the frame.
    creator->ActivateFilterSelector("");
    engine().step();
    std::uint32_t pixel = centre();
    EXPECT_EQ((pixel >> 16) & 0xff, 0u);
    // The stage camera clears to black, so green can only come from the copy. The limit of 240 out
    // of 255 leaves a little room for rounding.
    EXPECT_GT((pixel >> 8) & 0xff, 0xf0u) << "the copy's green photo slot fills the target";
    EXPECT_EQ(pixel & 0xff, 0u);
}

}  // namespace
}  // namespace tavo::testing
