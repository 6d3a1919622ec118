// The preview's render targets, the preview layout and the export's quality switch.
#include <gtest/gtest.h>

#include "app/export_controller.hpp"
#include "platform/visuals/canvas.hpp"
#include "template/projector.hpp"
#include "template/set_resolution.hpp"
#include "template/texture_add.hpp"
#include "tests/template/blank_scene.hpp"

namespace tavo {
namespace {

using testing::BlankScene;

// A target that was not made reads as a default PixelSize, so a missing one shows up as a failed
// comparison and is not dereferenced.
PixelSize size_of(const Ref<RenderTexture>& target) {
    return target ? PixelSize{target->width(), target->height()} : PixelSize{};
}

// ---- Projector ----------------------------------------------------------------------------

struct PreviewScene : BlankScene {
    // Adds a Projector with both cameras and one projection picture per size code. The base class
    // has already done its step by now, so the test's own first step() is the first one the
    // Projector sees.
    PreviewScene(int width, int height) : BlankScene(width, height) {
        main_camera = &component<Camera>("MainCamera");
        video_camera = &component<Camera>("VideoCamera");
        projector = &component<Projector>("Projector");
        projector->MainCamera = main_camera;
        projector->VideoCamera = video_camera;
        for (SizeCode code : all_size_codes) {
            RawImage& picture = component<RawImage>("Projection" + std::to_string(int(code)));
            // The layout tests read the size of these pictures from their rectangle, so the
            // objects need one.
            picture.game_object().has_rect = true;
            projector->projection(code) = picture;
        }
    }
    Camera* main_camera;
    Camera* video_camera;
    Projector* projector;
};

// A screen 1080 wide lands in the 1080 band: code "1" is 4:5, so 1080 x 1.25 = 1350 high, and code
// "3" is the portrait size turned on its side, 1920x1080.
TEST(Projector, FirstFrameMakesEightTargetsAtTheScreensBandAndHandsThemOn) {
    PreviewScene scene(1080, 1920);
    scene.step();
    Projector& projector = *scene.projector;
    ExportController& state = scene.state();
    const std::array<PixelSize, 4> expected{
        {{1080, 1920}, {1080, 1350}, {1080, 1080}, {1920, 1080}}};
    // Listed in the order of the size codes, because the loop below uses the code as index. The
    // sizes in the field names identify the code and not the pixels: _RenderTexture_720X1280 holds
    // a 1080x1920 target on this screen.
    const std::array<Ref<RenderTexture>*, 4> record_main{
        &state._RenderTexture_720X1280, &state._RenderTexture_720X900,
        &state._RenderTexture_720X720, &state._RenderTexture_1280X720};
    const std::array<Ref<RenderTexture>*, 4> record_video{
        &state._myRenderTexture_720X1280_Video, &state._myRenderTexture_720X900_Video,
        &state._myRenderTexture_720X720_Video, &state._myRenderTexture_1280X720_Video};
    for (SizeCode code : all_size_codes) {
        int i = static_cast<int>(code);
        SCOPED_TRACE(i);
        EXPECT_EQ(size_of(projector.main_target(code)), expected[i]);
        EXPECT_EQ(size_of(projector.video_target(code)), expected[i]);
        // The two targets of a code have equal sizes but must be separate objects, or the two
        // cameras would draw over each other.
        EXPECT_FALSE(projector.main_target(code) == projector.video_target(code));
        // The projection shows the main camera's target; the video target is not what the picture
        // displays.
        EXPECT_EQ(projector.projection(code)->texture.get(), projector.main_target(code).get());
        // The record must refer to the projector's own targets, not to others of the same size,
        // since the export scene reads through the record.
        EXPECT_TRUE(*record_main[i] == projector.main_target(code));
        EXPECT_TRUE(*record_video[i] == projector.video_target(code));
    }
    // Sessions name a target by what it is.
    EXPECT_EQ(projector._myRenderTexture_720X900->name(), "_myRenderTexture_720X900");
    EXPECT_EQ(projector._myRenderTexture_1280X720_Video->name(), "_myRenderTexture_1280X720_Video");
}

// Once the targets exist, CreateRenderTextures returns false and further frames keep them.
// Replacing one would leave the record pointing at a target nobody draws into.
TEST(Projector, TargetsAreMadeOnceAndOutliveThePreviewScene) {
    PreviewScene scene(720, 1280);
    scene.step();
    Ref<RenderTexture> first = scene.projector->_myRenderTexture_720X1280;
    EXPECT_FALSE(scene.projector->CreateRenderTextures());
    scene.step(3);
    EXPECT_TRUE(scene.projector->_myRenderTexture_720X1280 == first);

    // The export scene draws into the same targets after the preview scene is gone.
    scene.system.engine().load_scene("Other");
    scene.step();
    // The projector goes away with its scene, while state() still finds the ExportController
    // afterwards. That is why the targets are looked up in the record from here on.
    EXPECT_FALSE(Projector::instance);
    ASSERT_TRUE(scene.state()._RenderTexture_720X1280);
    EXPECT_TRUE(scene.state()._RenderTexture_720X1280 == first);
    EXPECT_EQ(size_of(scene.state()._myRenderTexture_1280X720_Video), (PixelSize{1280, 720}));
}

// With a 0x0 screen the targets are refused, which is logged, and the cameras, projections and
// record must cope with having none.
TEST(Projector, AScreenWithoutPixelsLeavesTheTargetsAbsent) {
    PreviewScene scene(0, 0);
    scene.step();
    for (SizeCode code : all_size_codes) {
        EXPECT_FALSE(scene.projector->main_target(code));
        EXPECT_FALSE(scene.projector->video_target(code));
        EXPECT_FALSE(scene.projector->projection(code)->texture);
    }
    EXPECT_FALSE(scene.state()._RenderTexture_720X1280);
    EXPECT_TRUE(scene.system.logged("render target 0x0 refused"));
    // "0" is still a valid code, so the selection succeeds; the camera is simply left without a
    // target.
    EXPECT_TRUE(scene.projector->SelectSize("0"));
    EXPECT_FALSE(scene.main_camera->targetTexture);
}

// Runs through the four codes on one projector, so each selection also has to undo the one before
// it: the previous projection is hidden and both cameras move on to the new pair of targets.
TEST(Projector, SelectingASizeAimsBothCamerasAndShowsOnlyItsProjection) {
    PreviewScene scene(720, 1280);
    scene.step();
    Projector& projector = *scene.projector;
    for (SizeCode code : all_size_codes) {
        std::string text = std::to_string(static_cast<int>(code));
        SCOPED_TRACE(text);
        ASSERT_TRUE(projector.SelectSize(text));
        EXPECT_EQ(scene.state().CurrentSize, text);
        EXPECT_TRUE(scene.main_camera->targetTexture == projector.main_target(code));
        EXPECT_TRUE(scene.video_camera->targetTexture == projector.video_target(code));
        for (SizeCode other : all_size_codes) {
            EXPECT_EQ(projector.projection(other)->game_object().active_self(), other == code);
        }
    }
}

TEST(Projector, AnUnknownSizeCodeChangesNothing) {
    PreviewScene scene(720, 1280);
    scene.step();
    // A valid selection first, so that the rejected codes have a known state to leave alone.
    ASSERT_TRUE(scene.projector->SelectSize("2"));
    // One digit past the last code, an empty text, and a valid digit with a trailing space: a code
    // must match as a whole. Starting from "2" also means that a reading of "1 " as "1" would
    // show.
    for (const char* code : {"4", "", "1 "}) {
        EXPECT_FALSE(scene.projector->SelectSize(code)) << code;
        EXPECT_EQ(scene.state().CurrentSize, "2");
        EXPECT_TRUE(scene.main_camera->targetTexture == scene.projector->_myRenderTexture_720X720);
        EXPECT_TRUE(scene.projector->PreviewProjector_720X720->game_object().active_self());
    }
    EXPECT_TRUE(scene.system.logged("Unknown size code"));
}

// ---- SetResolution ------------------------------------------------------------------------

struct LayoutScene : PreviewScene {
    // Adds a SetResolution with three panels and two controls on either side to the 1080x1920
    // preview scene. No control canvas is set here; each test supplies its own, because the canvas
    // determines the size of the layout.
    LayoutScene() : PreviewScene(1080, 1920) {
        layout = &component<SetResolution>("Layout");
        for (auto* field : {&layout->_PreviewBack, &layout->_TimeSeekBar, &layout->_BackSupport}) {
            GameObject& made = object("Panel");
            made.has_rect = true;
            *field = made;
        }
        // The heights differ and every control starts at x = 5, so the tests can tell that the
        // layout replaces x and keeps the rest.
        for (float y : {10.0f, -20.0f}) {
            GameObject& right = object("Right");
            right.has_rect = true;
            // Right-side controls are positioned through their rectangle, left-side ones through
            // their transform, and the checks read each side the same way.
            right.rect.anchored_position = {5, y};
            layout->_RightSideObject.push_back(right);
            GameObject& left = object("Left");
            left.transform.local_position = {5, y, 3};
            layout->_LeftSideObject.push_back(left);
        }
    }
    SetResolution* layout;
};

// The numbers follow from the canvas: 65 percent of 1920 is a height of 1248, and a 9:16 preview
// of that height is 1248 x 9 / 16 = 702 wide.
TEST(SetResolution, FirstFrameLaysOutSixtyFivePercentOfA1080By1920Canvas) {
    LayoutScene scene;
    GameObject& canvas = scene.object("ControlCanvas");
    // Without a scaler the canvas measures the same as the screen, 1080x1920, so the figures below
    // can be read as pixels.
    canvas.add_component<Canvas>();
    scene.layout->_ControlCanvas = canvas;
    // Switched off beforehand, so that finding it on at the end shows the layout did it.
    scene.system.engine().screen.full_screen = false;
    scene.step();

    SetResolution& layout = *scene.layout;
    EXPECT_FLOAT_EQ(layout._myPreviewHeight, 1248);
    EXPECT_FLOAT_EQ(layout.PortraitViewX, 702);
    EXPECT_FLOAT_EQ(layout.PortraitViewY, 1248);
    // The back panel and the seek bar span the full 1080 of the canvas, while _BackSupport is only
    // as wide as the 702 preview.
    EXPECT_EQ(layout._PreviewBack->rect.size_delta, (Vec2{1080, 1248}));
    EXPECT_EQ(layout._TimeSeekBar->rect.size_delta, (Vec2{1080, 1248}));
    EXPECT_EQ(layout._BackSupport->rect.size_delta, (Vec2{702, 1248}));
    Projector& projector = *scene.projector;
    EXPECT_EQ(projector.PreviewProjector_720X1280->game_object().rect.size_delta,
              (Vec2{702, 1248}));
    // The other shapes keep the width of 702 and change the height: 4:5 gives 702 x 1.25 = 877.5,
    // and the square gives 702.
    EXPECT_EQ(projector.PreviewProjector_720X900->game_object().rect.size_delta,
              (Vec2{702, 877.5f}));
    EXPECT_EQ(projector.PreviewProjector_720X720->game_object().rect.size_delta, (Vec2{702, 702}));

    // Side controls move sideways only.
    EXPECT_EQ(layout._RightSideObject[0]->rect.anchored_position, (Vec2{445.5f, 10}));
    // The controls sit in the middle of the strip beside the preview. Measured from the centre,
    // the preview ends at 702 / 2 = 351 and the canvas at 1080 / 2 = 540, and halfway between them
    // is 445.5. The left side uses the same distance with a minus sign.
    EXPECT_EQ(layout._RightSideObject[1]->rect.anchored_position, (Vec2{445.5f, -20}));
    EXPECT_EQ(layout._LeftSideObject[0]->transform.local_position, (Vec3{-445.5f, 10, 3}));
    EXPECT_EQ(layout._LeftSideObject[1]->transform.local_position, (Vec3{-445.5f, -20, 3}));

    EXPECT_FLOAT_EQ(layout.Native_9_16.x, 1080);
    // A 9:16 frame that is 1080 wide is 1920 high; the tolerance absorbs float rounding.
    EXPECT_NEAR(layout.Native_9_16.y, 1920, 0.01);
    EXPECT_TRUE(scene.system.engine().screen.full_screen);
    EXPECT_EQ(scene.system.prefs().get_text("IsLibLoaded"), "1");
}

// Three sources for the canvas size, each laid out at 50 percent: the screen height 1920 gives
// 960, the scaled height 1280 gives 640, and a plain rectangle 1000 high gives 500.
TEST(SetResolution, TheControlCanvasSizeComesFromItsScaleOrItsRectangle) {
    struct Case {
        const char* name;
        bool canvas;
        bool scaler;
        Vec2 rectangle;
        float preview_height;  // at 50 percent
    };
    const Case cases[] = {
        {"screen canvas", true, false, {1, 1}, 960},
        // Scaled to a 720x1280 reference on a 1080x1920 screen: 720x1280 canvas units.
        {"scaled screen canvas", true, true, {1, 1}, 640},
        {"plain rectangle", false, false, {500, 1000}, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutScene scene;
        GameObject& canvas = scene.object("ControlCanvas");
        canvas.has_rect = true;
        // In the two canvas cases this 1x1 rectangle must be ignored; a layout that used it would
        // end up with a height of 0.5.
        canvas.rect.size_delta = c.rectangle;
        if (c.canvas) {
            canvas.add_component<Canvas>();
        }
        if (c.scaler) {
            CanvasScaler& scaler = *canvas.add_component<CanvasScaler>();
            // The reference resolution counts in this mode. Screen and reference are both 9:16
            // here, so width and height scale by the same 1.5 and the canvas is exactly 720x1280.
            scaler.uiScaleMode = CanvasScaler::scale_with_screen_size;
            scaler.referenceResolution = {720, 1280};
        }
        scene.layout->_ControlCanvas = canvas;
        // Called directly and without a step, so the result comes from the 50 percent passed here
        // and not from the 65 percent of the first frame.
        scene.layout->CalculatePreview(50);
        EXPECT_NEAR(scene.layout->_myPreviewHeight, c.preview_height, 1e-3);
        // 0.5625 is 9 / 16, so a height of 960 gives a width of 540.
        EXPECT_NEAR(scene.layout->PortraitViewX, c.preview_height * 0.5625f, 1e-3);
    }
}

// ---- TextureAdd ---------------------------------------------------------------------------

struct ExportScene : BlankScene {
    // Sets up a TextureAdd with its cameras and pictures but leaves size and quality to the test,
    // which must set them on state() before the first step, because that is when the choice is
    // applied.
    ExportScene() {
        // Stopped before TextureAdd is added, so a test can see its creation set time going again.
        system.engine().set_time_scale(0);
        main_camera = &component<Camera>("MainCamera");
        textures = &component<TextureAdd>("TextureAdd");
        textures->MainCamera = main_camera;
        textures->_FinalOutPutCamera = component<Camera>("FinalOutPutCamera");
        // The order 720, 480, 360 matches TextureAdd::qualities, so one index q selects the same
        // quality in both.
        std::array<Ref<GameObject>*, 3> quality_objects{&textures->_720, &textures->_480,
                                                        &textures->_360};
        for (int q = 0; q < 3; ++q) {
            GameObject& quality = object("Quality" + std::to_string(q));
            *quality_objects[q] = quality;
            for (auto orientation : orientations) {
                // Each quality object has its own three final pictures as children, so hiding the
                // object hides them too.
                textures->final_output(orientation, q) = component<RawImage>("Final", &quality);
            }
        }
        for (auto orientation : orientations) {
            // Preview pictures exist once per orientation and are shared by the three qualities,
            // which is why they are not children of a quality object.
            textures->preview_picture(orientation) = component<RawImage>("Preview");
        }
    }
    static constexpr std::array<TextureAdd::Orientation, 3> orientations{
        TextureAdd::Orientation::portrait, TextureAdd::Orientation::landscape,
        TextureAdd::Orientation::square};
    Camera* main_camera;
    TextureAdd* textures;
};

TEST(TextureAdd, CreationPlaysTheSceneAndMissingTargetsGetTheRecordedSizes) {
    ExportScene scene;
    // Checked before any step: adding the component is enough to restore the time scale.
    EXPECT_EQ(scene.system.engine().time().time_scale, 1);
    // 16x16 matches none of the recorded sizes, so a replaced target would be noticed. The
    // unique_ptr keeps ownership, and the field is given the bare pointer.
    std::unique_ptr<RenderTexture> authored = RenderTexture::create(16, 16, 100);
    scene.textures->_Square_480 = authored.get();
    scene.state().CurrentSize = "0";
    scene.state().VideoQuality = 720;
    scene.step();
    TextureAdd& textures = *scene.textures;
    EXPECT_EQ(textures._Square_480.get(), authored.get()) << "the scene's own target stays";
    // Absent targets are filled in for qualities other than the selected 720 as well. The sizes
    // are the recorded ones: 480 x 16 / 9 is 853.3, recorded as 854.
    EXPECT_EQ(size_of(textures._Portrait_480), (PixelSize{480, 854}));
    EXPECT_EQ(size_of(textures._Landscape_360), (PixelSize{640, 360}));
    EXPECT_EQ(size_of(textures._Square_720), (PixelSize{720, 720}));
    // The stretcher target of a quality has the size of the portrait target here.
    EXPECT_EQ(size_of(textures._Strechar_480), (PixelSize{480, 854}));
    // A created target is named after the field that holds it.
    EXPECT_EQ(textures._Landscape_360->name(), "_Landscape_360");
}

// Covers the nine pairs of orientation and quality. Code "1" is left out because 4:5 has no
// orientation here; its behaviour is checked in the next test.
TEST(TextureAdd, EachCodeAndQualityShowsOnlyItsTargetAndPictures) {
    struct Case {
        const char* code;
        TextureAdd::Orientation orientation;
    };
    const Case codes[] = {{"0", TextureAdd::Orientation::portrait},
                          {"3", TextureAdd::Orientation::landscape},
                          {"2", TextureAdd::Orientation::square}};
    for (const Case& c : codes) {
        for (int q = 0; q < 3; ++q) {
            int quality = TextureAdd::qualities[q];
            SCOPED_TRACE(std::string("code ") + c.code + " quality " + std::to_string(quality));
            // A new scene for each pair, so nothing shown or hidden by an earlier choice can
            // affect the result.
            ExportScene scene;
            scene.state().CurrentSize = c.code;
            scene.state().VideoQuality = quality;
            scene.step();
            TextureAdd& textures = *scene.textures;
            Ref<RenderTexture> chosen = textures.target(c.orientation, q);
            ASSERT_TRUE(chosen);
            EXPECT_TRUE(scene.main_camera->targetTexture == chosen);
            std::array<Ref<GameObject>, 3> quality_objects{textures._720, textures._480,
                                                           textures._360};
            for (int other = 0; other < 3; ++other) {
                // One quality object stays on and the other two go off.
                EXPECT_EQ(quality_objects[other]->active_self(), other == q) << other;
            }
            for (auto orientation : ExportScene::orientations) {
                bool shown = orientation == c.orientation;
                // Looks at the final pictures of the chosen quality only; those of the other
                // qualities sit under objects that were just checked to be off.
                EXPECT_EQ(textures.final_output(orientation, q)->game_object().active_self(),
                          shown);
                EXPECT_EQ(textures.preview_picture(orientation)->game_object().active_self(),
                          shown);
            }
            // The preview displays the very target the main camera draws into, so what is seen is
            // what gets recorded.
            EXPECT_EQ(textures.preview_picture(c.orientation)->texture.get(), chosen.get());
            EXPECT_FALSE(scene.system.logged("Failed To Set Export Texture"));
        }
    }
}

// A 4:5 size is accepted quietly, whereas a quality without recorded sizes (1080) or an unknown
// code ("7") is logged as a failure. In all three cases cameras, objects and pictures stay as they
// were.
TEST(TextureAdd, FourByFiveAndBadSettingsChangeNothing) {
    struct Case {
        const char* code;
        int quality;
        bool logged;
    };
    const Case cases[] = {{"1", 720, false}, {"0", 1080, true}, {"7", 720, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.quality));
        ExportScene scene;
        scene.state().CurrentSize = c.code;
        scene.state().VideoQuality = c.quality;
        scene.step();
        EXPECT_FALSE(scene.main_camera->targetTexture);
        // Still on, like the preview pictures below: a rejected setting must not hide anything
        // before it is found to be bad.
        EXPECT_TRUE(scene.textures->_480->active_self());
        for (auto orientation : ExportScene::orientations) {
            EXPECT_TRUE(scene.textures->preview_picture(orientation)->game_object().active_self());
            EXPECT_FALSE(scene.textures->preview_picture(orientation)->texture);
        }
        EXPECT_EQ(scene.system.logged("Failed To Set Export Texture"), c.logged);
    }
}

// Uses 4:5, the size for which the main camera gets no target. The stretcher is picked by quality
// alone, 360 giving _Strechar_360, and it is the final output camera that is aimed at it, in a
// separate call after the step.
TEST(TextureAdd, TheSlideshowDrawsIntoTheStretcherOfItsQuality) {
    ExportScene scene;
    scene.state().CurrentSize = "1";
    scene.state().VideoQuality = 360;
    scene.step();
    scene.textures->PointFinalOutputAtStretcher();
    EXPECT_TRUE(scene.textures->_FinalOutPutCamera->targetTexture == scene.textures->_Strechar_360);
}

}  // namespace
}  // namespace tavo
