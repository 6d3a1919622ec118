// The scene as pictures: small object trees drawn through cameras and canvases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/visuals/canvas.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/visual_types.hpp"
#include "platform/visuals/world_renderers.hpp"

namespace tavo {
namespace {

constexpr std::uint32_t black = 0xff000000u;
constexpr std::uint32_t red = 0xffff0000u;
constexpr std::uint32_t white = 0xffffffffu;

class SceneRendering : public ::testing::Test {
  protected:
    SceneRendering() : engine_(Engine::Options{}) {
        engine_.log().set_echo_to_stderr(false);
        engine_.log().add_sink([this](const std::string& line) { log_.push_back(line); });
        register_visual_types(engine_.types());
        engine_.screen.width = 40;
        engine_.screen.height = 80;
        Texture2D* texture =
            assets_.emplace_back(std::make_unique<Texture2D>(white_texture(8, 8))).get();
        sprite_ = std::make_unique<Sprite>(
            render::Sprite{texture->texture, {0, 0, 8, 8}, {0.5f, 0.5f}, 8});
    }

    static render::TextureHandle white_texture(int width, int height) {
        PixelImage image(width, height);
        std::fill(image.pixels.begin(), image.pixels.end(), white);
        return render::Texture::from_image(std::move(image));
    }

    void load(const std::string& objects) {
        engine_.register_scene("Scene", Json::parse("{\"objects\": " + objects + "}"));
        ASSERT_TRUE(engine_.load_scene("Scene"));
        engine_.step();
    }

    std::uint32_t pixel(const PixelImage& image, int x, int y) const {
        return image.pixels[static_cast<std::size_t>(y) * image.width + x];
    }

    template <class T>
    T& component(const std::string& path) {
        GameObject* object = engine_.active_scene()->find(path);
        EXPECT_TRUE(object) << path;
        return *object->get_component<T>();
    }

    // The export's shape: a camera composes a red stage into `target`, and the recorded camera
    // (returned) shows that target over its whole view.
    Camera* show_composition(RenderTexture& target, double orthographic_size) {
        load(R"([
          {"name": "Stage", "components": [{"type": "SpriteRenderer",
            "fields": {"color": [1, 0, 0, 1]}}]},
          {"name": "Eye", "position": [0, 0, -10], "components": [{"type": "Camera",
            "fields": {"orthographicSize": )" +
             std::to_string(orthographic_size) + R"(, "depth": -1}}]},
          {"name": "Recorder", "position": [0, -1000, -10], "components": [{"id": 1,
            "type": "Camera", "fields": {"cullingMask": 0}}]},
          {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"renderMode": 1,
            "worldCamera": {"$ref": 1}}}], "children": [
            {"name": "Show", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1],
             "size_delta": [0, 0]}, "components": [{"type": "RawImage"}]}]}])");
        component<Camera>("Eye").targetTexture = &target;
        component<RawImage>("Canvas/Show").texture = &target;
        component<SpriteRenderer>("Stage").sprite = sprite_.get();
        return &component<Camera>("Recorder");
    }

    Engine engine_;
    std::vector<std::string> log_;
    std::vector<std::unique_ptr<Texture2D>> assets_;
    std::unique_ptr<Sprite> sprite_;
};

// An overlay canvas of 40x80 units with one child laid out by anchors and size.
std::string overlay_with(const std::string& child) {
    return R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" + child +
           "]}]";
}

TEST_F(SceneRendering, ImageFillsItsLaidOutRectangle) {
    // Anchored at the bottom-left corner, 10x20 units, 5 units in from the left and bottom.
    load(overlay_with(R"({"name": "Box", "rect": {"anchor_min": [0, 0], "anchor_max": [0, 0],
        "pivot": [0, 0], "anchored_position": [5, 5], "size_delta": [10, 20]},
        "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 1]}}]})"));
    SceneRenderer renderer(engine_, false, 2);
    renderer.render_frame();
    const PixelImage& screen = renderer.screen();
    EXPECT_EQ(pixel(screen, 5, 74), red);   // bottom-left inside (y grows downwards on screen)
    EXPECT_EQ(pixel(screen, 14, 55), red);  // top-right inside
    EXPECT_EQ(pixel(screen, 4, 74), black);
    EXPECT_EQ(pixel(screen, 15, 60), black);
    EXPECT_EQ(pixel(screen, 10, 54), black);
}

TEST_F(SceneRendering, HorizontalHalfFillLeavesTheOtherHalfClear) {
    load(overlay_with(R"({"name": "Bar", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1],
        "size_delta": [0, 0]}, "components": [{"type": "Image",
        "fields": {"type": 3, "fillMethod": 0, "fillOrigin": 0, "fillAmount": 0.5}}]})"));
    component<Image>("Canvas/Bar").sprite = sprite_.get();
    SceneRenderer renderer(engine_, false, 2);
    renderer.render_frame();
    EXPECT_EQ(pixel(renderer.screen(), 5, 40), white);
    EXPECT_EQ(pixel(renderer.screen(), 18, 40), white);
    EXPECT_EQ(pixel(renderer.screen(), 22, 40), black);
    EXPECT_EQ(pixel(renderer.screen(), 35, 40), black);
}

TEST_F(SceneRendering, PlainFilledBarShowsItsFilledPartOnly) {
    const struct {
        int method, origin;
        float amount;
        int x, y;                                // a pixel inside the filled part
        int clear_x, clear_y;                    // one outside it
    } cases[] = {{0, 0, 0.25f, 5, 40, 15, 40},   // horizontal from the left
                 {0, 1, 0.25f, 35, 40, 25, 40},  // horizontal from the right
                 {1, 0, 0.5f, 20, 70, 20, 30},   // vertical from the bottom
                 {1, 1, 0.5f, 20, 10, 20, 50}};  // vertical from the top
    for (const auto& each : cases) {
        load(overlay_with(R"({"name": "Bar", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1],
            "size_delta": [0, 0]}, "components": [{"type": "Image",
            "fields": {"color": [1, 0, 0, 1], "type": 3, "fillMethod": )" +
                          std::to_string(each.method) + R"(, "fillOrigin": )" +
                          std::to_string(each.origin) + R"(, "fillAmount": )" +
                          std::to_string(each.amount) + "}}]}"));
        SceneRenderer renderer(engine_, false, 2);
        renderer.render_frame();
        EXPECT_EQ(pixel(renderer.screen(), each.x, each.y), red) << each.method << each.origin;
        EXPECT_EQ(pixel(renderer.screen(), each.clear_x, each.clear_y), black)
            << each.method << each.origin;
    }
}

TEST_F(SceneRendering, PicturesTakeTheirRectangleByTheirFitting) {
    // A 2:1 picture of columns blue, red | white, blue (two texels each) on the 40x80 screen:
    // stretched it squeezes all four, fitted it shows whole in a band across the middle, and
    // filling it keeps the red and white middle columns at their own proportions.
    constexpr std::uint32_t blue = 0xff0000ffu;
    PixelImage image(8, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            image.pixels[static_cast<std::size_t>(y) * 8 + x] = x < 2 || x >= 6 ? blue
                                                                : x < 4         ? red
                                                                                : white;
        }
    }
    Texture2D* texture =
        assets_.emplace_back(std::make_unique<Texture2D>(render::Texture::from_image(image))).get();
    Sprite sprite(render::Sprite{texture->texture, {0, 0, 8, 4}, {0.5f, 0.5f}, 8});
    const struct {
        const char* element;
        const char* fields;
        std::uint32_t top_left, middle_left, middle_right;
    } cases[] = {
        {"Image", R"("fitting": 0)", blue, blue, blue},
        {"Image", R"("fitting": 1)", black, blue, blue},
        {"Image", R"("preserveAspect": true)", black, blue, blue},
        {"Image", R"("preserveAspect": true, "fitting": 2)", red, red, white},
        {"Image", R"("fitting": 2)", red, red, white},
        {"RawImage", R"("fitting": 0)", blue, blue, blue},
        {"RawImage", R"("fitting": 1)", black, blue, blue},
        {"RawImage", R"("fitting": 2)", red, red, white},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.element) + " " + each.fields);
        load(overlay_with(R"({"name": "Photo", "rect": {"anchor_min": [0, 0],
            "anchor_max": [1, 1], "size_delta": [0, 0]}, "components": [{"type": ")" +
                          std::string(each.element) + R"(", "fields": {)" + each.fields + "}}]}"));
        if (std::string(each.element) == "Image") {
            component<Image>("Canvas/Photo").sprite = &sprite;
        } else {
            component<RawImage>("Canvas/Photo").texture = texture;
        }
        SceneRenderer renderer(engine_, false, 1);
        renderer.render_frame();
        EXPECT_EQ(pixel(renderer.screen(), 5, 5), each.top_left);
        EXPECT_EQ(pixel(renderer.screen(), 5, 40), each.middle_left);
        EXPECT_EQ(pixel(renderer.screen(), 35, 40), each.middle_right);
    }
}

TEST_F(SceneRendering, CanvasScalerFollowsTheReferenceResolution) {
    CanvasScaler scaler;
    scaler.uiScaleMode = CanvasScaler::scale_with_screen_size;
    scaler.referenceResolution = {720, 1280};
    const struct {
        float match;
        int width, height;
        float scale;
    } cases[] = {
        {0, 360, 640, 0.5f}, {1, 360, 1280, 1.0f}, {0, 360, 1280, 0.5f}, {0.5f, 1440, 640, 1.0f}};
    for (const auto& each : cases) {
        scaler.matchWidthOrHeight = each.match;
        EXPECT_FLOAT_EQ(scaler.scale_for(each.width, each.height), each.scale);
    }
}

// Two stages far apart, each with a sprite on its own layer, and a camera on the second.
std::string two_stages(int culling_mask, float camera_x) {
    return R"([
      {"name": "Near", "layer": 0, "components": [{"type": "SpriteRenderer"}]},
      {"name": "Far", "layer": 3, "position": [1000, 0, 0], "components": [{"type": "SpriteRenderer",
        "fields": {"color": [1, 0, 0, 1]}}]},
      {"name": "Eye", "position": [)" +
           std::to_string(camera_x) + R"(, 0, -10], "components": [{"type": "Camera",
        "fields": {"orthographicSize": 1, "cullingMask": )" +
           std::to_string(culling_mask) + "}}]}]";
}

TEST_F(SceneRendering, CamerasSeeTheirStageAndTheLayersTheirMaskAdmits) {
    const struct {
        int mask;
        float camera_x;
        std::uint32_t centre;
    } cases[] = {
        {-1, 0, white},         // the near stage
        {-1, 1000, red},        // far away: only its own stage
        {1 << 0, 1000, black},  // the far sprite's layer is left out
        {1 << 3, 1000, red},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.mask);
        load(two_stages(each.mask, each.camera_x));
        component<SpriteRenderer>("Near").sprite = sprite_.get();
        component<SpriteRenderer>("Far").sprite = sprite_.get();
        SceneRenderer renderer(engine_, false, 1);
        renderer.render_frame();
        EXPECT_EQ(pixel(renderer.screen(), 20, 40), each.centre);
    }
}

TEST_F(SceneRendering, CameraTargetShowsThroughARawImageQuantisedTo565) {
    load(R"([
      {"name": "Stage", "position": [0, 0, 0], "components": [{"type": "SpriteRenderer",
        "fields": {"color": [0.5, 0.25, 0.75, 1]}}]},
      {"name": "Eye", "position": [0, 0, -10], "components": [{"type": "Camera",
        "fields": {"orthographicSize": 0.25, "depth": -1}}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Show", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size_delta": [0, 0]},
         "components": [{"type": "RawImage"}]}]}])");
    std::unique_ptr<RenderTexture> target = RenderTexture::create(16, 16, 16);
    component<Camera>("Eye").targetTexture = target.get();
    component<RawImage>("Canvas/Show").texture = target.get();
    component<SpriteRenderer>("Stage").sprite = sprite_.get();
    SceneRenderer renderer(engine_, false, 2);
    renderer.render_frame();
    renderer.render_frame();  // the raw image shows the target's last complete frame
    std::uint32_t shown = pixel(renderer.screen(), 20, 40);
    auto channel = [](std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xff); };
    // 5-6-5 keeps 5 bits of red and blue, 6 of green: 0.5 -> 132 (not 128), 0.25 -> 65, 0.75 -> 189
    EXPECT_NEAR(channel(shown, 16), 132, 2);
    EXPECT_NEAR(channel(shown, 8), 65, 2);
    EXPECT_NEAR(channel(shown, 0), 189, 2);
    EXPECT_EQ(channel(shown, 0) & 0x7, channel(shown, 0) >> 5);  // replicated low bits
}

TEST_F(SceneRendering, RecordedCamerasSeeTargetsThatNothingElseDrew) {
    std::unique_ptr<RenderTexture> target = RenderTexture::create(16, 16, 16);
    Camera* recorder = show_composition(*target, 0.25);
    SceneRenderer renderer(engine_, false, 1);  // headless: draws only when asked
    std::shared_ptr<const PixelImage> frame;
    for (int i = 0; i < 2; ++i) {  // the raw image shows the target's last complete frame
        frame = renderer.render_cameras({recorder}, 8, 8);
        engine_.step();
    }
    ASSERT_TRUE(frame);
    EXPECT_EQ(pixel(*frame, 4, 4) & 0xffe0e0e0u, red & 0xffe0e0e0u);
}

// Peak signal-to-noise ratio of two pictures of one size over their colour channels, in dB
// (infinite when they are the same).
double psnr(const PixelImage& a, const PixelImage& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const double d = static_cast<double>((a.pixels[i] >> shift) & 0xff) -
                             static_cast<double>((b.pixels[i] >> shift) & 0xff);
            squares += d * d;
        }
    }
    if (squares == 0) {
        return std::numeric_limits<double>::infinity();
    }
    return 10 * std::log10(255.0 * 255.0 * 3.0 * static_cast<double>(a.pixels.size()) / squares);
}

TEST_F(SceneRendering, ARecorderShowingOnlyTheCompositionGetsItsPicturesAsDrawn) {
    // The export's shape: a camera composes into a target of the recording's size, the
    // recorded camera shows just that target. Its frames are the target's own pictures, held
    // three at a time as the recorder's queue does, each as a copy of the target would be.
    std::unique_ptr<RenderTexture> target = RenderTexture::create(16, 32, 16);
    Camera* recorder = show_composition(*target, 1);
    SceneRenderer renderer(engine_, false, 1);
    std::vector<std::pair<std::shared_ptr<const PixelImage>, PixelImage>> held;
    for (int i = 0; i < 8; ++i) {
        engine_.active_scene()->find("Stage")->transform.local_position = {
            0.1f * static_cast<float>(i), 0, 0};
        std::shared_ptr<const PixelImage> frame = renderer.render_cameras({recorder}, 16, 32);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame.get(), &target->target->texture()->image()) << "no copy " << i;
        PixelImage copied(16, 32);
        renderer.compositor().render(renderer.camera_list(*recorder, 16, 32), copied);
        held.emplace_back(std::move(frame), std::move(copied));
        if (held.size() > 3) {
            held.erase(held.begin());
        }
        for (const auto& [recorded, drawn] : held) {
            EXPECT_GE(psnr(*recorded, drawn), 45.0) << i;
        }
        engine_.step();
    }
    EXPECT_NE(held.front().second.pixels, held.back().second.pixels) << "the stage moved";
}

TEST_F(SceneRendering, OverlaysAreDrawnOnceOverTheCompositionsOwnBufferWhichTheTargetGivesUp) {
    // The export's shape with overlays: two cameras compose into the target (one clears, one
    // draws a moving spark over it), and the recorded camera shows that target whole with a
    // see-through mark in a corner. The recording draws the mark over the target's own buffer;
    // each frame equals drawing the recorded camera's list into a fresh frame, stays so while
    // the recorder holds it, and the target, asked afterwards, shows no mark.
    load(R"([
      {"name": "Stage", "scale": [4, 4, 1], "components": [{"type": "SpriteRenderer",
        "fields": {"color": [1, 0, 0, 1]}}]},
      {"name": "Spark", "layer": 3, "scale": [0.25, 0.25, 1], "components": [{"type":
        "SpriteRenderer", "fields": {"color": [0, 1, 0, 1]}}]},
      {"name": "Eye", "position": [0, 0, -10], "components": [{"type": "Camera",
        "fields": {"orthographicSize": 1, "depth": -2, "cullingMask": 1}}]},
      {"name": "Over", "position": [0, 0, -10], "components": [{"type": "Camera",
        "fields": {"orthographicSize": 1, "depth": -1, "cullingMask": 8, "clearFlags": 1}}]},
      {"name": "Recorder", "position": [0, -1000, -10], "components": [{"id": 1,
        "type": "Camera", "fields": {"cullingMask": 0}}]},
      {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"renderMode": 1,
        "worldCamera": {"$ref": 1}}}], "children": [
        {"name": "Show", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1],
         "size_delta": [0, 0]}, "components": [{"type": "RawImage"}]},
        {"name": "Mark", "rect": {"anchor_min": [0, 0], "anchor_max": [0, 0], "pivot": [0, 0],
         "size_delta": [6, 6]}, "components": [{"type": "Image",
         "fields": {"color": [1, 1, 1, 0.5]}}]}]}])");
    std::unique_ptr<RenderTexture> target = RenderTexture::create(16, 32, 16);
    component<Camera>("Eye").targetTexture = target.get();
    component<Camera>("Over").targetTexture = target.get();
    component<RawImage>("Canvas/Show").texture = target.get();
    component<SpriteRenderer>("Stage").sprite = sprite_.get();
    component<SpriteRenderer>("Spark").sprite = sprite_.get();
    Camera* recorder = &component<Camera>("Recorder");
    SceneRenderer renderer(engine_, false, 2);
    std::vector<std::pair<std::shared_ptr<const PixelImage>, PixelImage>> held;
    for (int i = 0; i < 8; ++i) {
        engine_.active_scene()->find("Spark")->transform.local_position = {
            0.2f * static_cast<float>(i) - 0.8f, 0.1f * static_cast<float>(i), 0};
        std::shared_ptr<const PixelImage> frame = renderer.render_cameras({recorder}, 16, 32);
        ASSERT_TRUE(frame);
        // The target's own picture, drawn again from what composed it: no mark in it.
        const PixelImage& composition = target->target->texture()->image();
        EXPECT_NE(&composition, frame.get());
        EXPECT_EQ(pixel(composition, 1, 30) & 0xffe0e0e0u, red & 0xffe0e0e0u) << i;
        PixelImage copied(16, 32);
        renderer.compositor().render(renderer.camera_list(*recorder, 16, 32), copied);
        EXPECT_EQ(frame->pixels, copied.pixels) << i;
        const int marked = static_cast<int>((pixel(*frame, 1, 30) >> 8) & 0xff);
        EXPECT_NEAR(marked, 128, 3) << "half white over red, once: " << i;
        held.emplace_back(std::move(frame), std::move(copied));
        if (held.size() > 3) {
            held.erase(held.begin());
        }
        for (const auto& [recorded, drawn] : held) {
            EXPECT_EQ(recorded->pixels, drawn.pixels) << "a held frame was drawn into: " << i;
        }
        engine_.step();
    }
    EXPECT_NE(held.front().second.pixels, held.back().second.pixels) << "the spark moved";
    EXPECT_EQ(renderer.compositor().pooled_frames(), 0u) << "no frame was drawn by copying";
}

TEST_F(SceneRendering, RecordingSkipsTheRecordedCamerasOwnTargetAndAgesTheCaches) {
    // The recorder's camera has a target of its own and shows a picture whose size jumps every
    // frame; it is drawn into the recording only, and the scaled copies do not pile up.
    load(R"([
      {"name": "Recorder", "position": [0, -1000, -10], "components": [{"id": 1, "type": "Camera",
        "fields": {"cullingMask": 0}}]},
      {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"renderMode": 1,
        "worldCamera": {"$ref": 1}}}], "children": [
        {"name": "Show", "rect": {"anchor_min": [0, 0], "anchor_max": [0, 0], "pivot": [0, 0],
         "size_delta": [4, 4]}, "components": [{"type": "RawImage"}]}]}])");
    std::unique_ptr<RenderTexture> own = RenderTexture::create(16, 16, 16);
    Camera* recorder = &component<Camera>("Recorder");
    recorder->targetTexture = own.get();
    const render::TextureHandle untouched = own->target->texture();
    component<RawImage>("Canvas/Show").texture = assets_.front().get();
    SceneRenderer renderer(engine_, false, 1);  // headless: draws only when asked
    std::shared_ptr<const PixelImage> frame;
    for (int i = 0; i < 12; ++i) {
        GameObject* show = engine_.active_scene()->find("Canvas/Show");
        const float side = 4.0f + 4.0f * static_cast<float>(i);  // each size a new scaling
        show->rect.size_delta = {side, side};
        frame = renderer.render_cameras({recorder}, 64, 64);
        engine_.step();
        EXPECT_LE(renderer.compositor().scaled_textures().size(), 3u) << i;
    }
    ASSERT_TRUE(frame);
    EXPECT_EQ(pixel(*frame, 2, 61), white);  // the picture sits at the bottom left
    EXPECT_EQ(own->target->texture(), untouched);
}

TEST_F(SceneRendering, RecordedFramesAreRecycledAndStartBlackEachTime) {
    // A camera that does not clear draws a white square in the middle; what it leaves is black
    // in every frame, also in a recycled buffer that held another picture.
    load(R"([
      {"name": "Stage", "components": [{"type": "SpriteRenderer"}]},
      {"name": "Eye", "position": [0, 0, -10], "components": [{"type": "Camera",
        "fields": {"orthographicSize": 1, "clearFlags": 1}}]}])");
    component<SpriteRenderer>("Stage").sprite = sprite_.get();
    Camera* eye = &component<Camera>("Eye");
    SceneRenderer renderer(engine_, false, 1);
    const PixelImage* first_buffer = nullptr;
    for (int i = 0; i < 3; ++i) {
        std::shared_ptr<const PixelImage> frame = renderer.render_cameras({eye}, 16, 16);
        ASSERT_TRUE(frame);
        EXPECT_EQ(pixel(*frame, 8, 8), white) << i;
        EXPECT_EQ(pixel(*frame, 0, 0), black) << i;
        if (i == 0) {
            first_buffer = frame.get();
            // Paint the released buffer, as a recorder never would, to see it cleared again.
            std::fill(const_cast<PixelImage&>(*frame).pixels.begin(),
                      const_cast<PixelImage&>(*frame).pixels.end(), red);
        } else {
            EXPECT_EQ(frame.get(), first_buffer) << "nobody held it: the buffer comes back";
        }
        engine_.step();
    }
    // No camera to draw: a black frame.
    std::shared_ptr<const PixelImage> empty = renderer.render_cameras({}, 16, 16);
    ASSERT_TRUE(empty);
    EXPECT_EQ(pixel(*empty, 3, 3), black);
}

TEST_F(SceneRendering, UnchangedLabelIsShapedOnce) {
    load(overlay_with(R"({"name": "Label", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1],
        "size_delta": [0, 0]}, "components": [{"type": "Text", "fields": {"text": "Hello",
        "fontSize": 12}}]})"));
    SceneRenderer renderer(engine_, false, 2);
    renderer.render_frame();
    std::uint64_t shaped = renderer.compositor().text_cache().shapings();
    EXPECT_GE(shaped, 1u);
    bool drawn = false;
    for (std::uint32_t p : renderer.screen().pixels) {
        drawn = drawn || p != black;
    }
    EXPECT_TRUE(drawn);
    for (int i = 0; i < 5; ++i) {
        renderer.render_frame();
    }
    EXPECT_EQ(renderer.compositor().text_cache().shapings(), shaped);
    component<Text>("Canvas/Label").text = "Bye";
    renderer.render_frame();
    EXPECT_EQ(renderer.compositor().text_cache().shapings(), shaped + 1);
}

TEST_F(SceneRendering, SliderAndToggleShowTheirValue) {
    load(R"([{"name": "Slider", "children": [{"id": 1, "name": "Fill", "rect": {}},
        {"id": 2, "name": "Handle", "rect": {}}],
      "components": [{"type": "Slider", "fields": {"minValue": 0, "maxValue": 4, "value": 1,
        "fillRect": {"$ref": 1}, "handleRect": {"$ref": 2}}}]},
      {"name": "Check", "components": [{"type": "Toggle", "fields": {"isOn": false,
        "graphic": {"$ref": 3}}}], "children": [{"id": 3, "name": "Mark"}]}])");
    engine_.step();
    GameObject* fill = engine_.active_scene()->find("Slider/Fill");
    GameObject* handle = engine_.active_scene()->find("Slider/Handle");
    EXPECT_FLOAT_EQ(fill->rect.anchor_max.x, 0.25f);
    EXPECT_FLOAT_EQ(handle->rect.anchor_min.x, 0.25f);
    Slider& slider = component<Slider>("Slider");
    slider.set_value(9);
    EXPECT_FLOAT_EQ(slider.value, 4);
    GameObject* mark = engine_.active_scene()->find("Check/Mark");
    EXPECT_FALSE(mark->active_self());
    component<Toggle>("Check").isOn = true;
    engine_.step();
    EXPECT_TRUE(mark->active_self());
}

TEST_F(SceneRendering, ALayoutGroupRowsItsActiveChildrenInTheirScaledSizes) {
    load(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Row", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size_delta": [0, 0]},
       "components": [{"type": "HorizontalLayoutGroup", "fields": {"paddingLeft": 1,
                                                                    "spacing": 2}}],
       "children": [
        {"name": "A", "rect": {"size_delta": [6, 10]},
         "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 1]}}]},
        {"name": "Hidden", "active": false, "rect": {"size_delta": [30, 10]},
         "components": [{"type": "Image"}]},
        {"name": "B", "scale": [0.5, 0.5, 1], "rect": {"size_delta": [16, 10]},
         "components": [{"type": "Image"}]},
        {"name": "Unlaid"},
        {"name": "C", "rect": {"size_delta": [10, 10], "pivot": [0, 0.5]},
         "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 1]}}]}]}]}])");
    engine_.step();
    SceneRenderer renderer(engine_, false, 2);
    renderer.render_frame();
    const PixelImage& screen = renderer.screen();
    // A: 1..7; B (8 wide once scaled): 9..17; C: 19..29.
    const std::pair<int, std::uint32_t> row[] = {{0, black},  {2, red},    {6, red},    {8, black},
                                                 {10, white}, {16, white}, {18, black}, {20, red},
                                                 {28, red},   {30, black}};
    for (const auto& [x, colour] : row) {
        EXPECT_EQ(pixel(screen, x, 40), colour) << "x " << x;
    }
}

}  // namespace
}  // namespace tavo
