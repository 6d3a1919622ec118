// Pictures and materials of an archive drawn by the renderer: a template's images and sprite
// renderers point at packed assets, which stand for the renderer's own.
#include <gtest/gtest.h>

#include "platform/visuals/canvas.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/visual_types.hpp"
#include "platform/visuals/world_renderers.hpp"
#include "tests/archive/archive_fixture.hpp"

namespace tavo::testing {
namespace {

class DrawableAssets : public ArchiveTest {
  protected:
    DrawableAssets() {
        register_visual_types(engine.types());
        engine.screen.width = 20;
        engine.screen.height = 20;
    }

    std::map<std::string, std::vector<std::byte>> entries() {
        std::map<std::string, std::vector<std::byte>> files;
        files["archive.json"] = bytes_of(R"({"format": 1,
            "templates": {"Card": {"file": "card.json"}},
            "sprites": {"Green": {"file": "green.png"}},
            "materials": {"Soft": {"shader": "UI/Additive", "colors": {"_Color": [1, 1, 1, 1]}}}})");
        files["card.json"] = bytes_of(R"({"objects": [{"name": "Card",
            "components": [{"type": "Canvas"}], "children": [{"name": "Face",
              "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size_delta": [0, 0]},
              "components": [{"type": "Image", "fields": {"sprite": {"$asset": "sprite/Green"},
                                                        "material": {"$asset": "material/Soft"}}}]}]}]})");
        files["green.png"] = png_picture(2, 2, 0, 1, 0, 1);
        return files;
    }
};

TEST_F(DrawableAssets, TemplateImagesShowTheArchivePictures) {
    AssetArchive& archive = library().open(write(entries()));
    GameObject& card = archive.load_template("Card").instantiate(scene());
    engine.step();
    Image* face = card.find_child("Face")->get_component<Image>();
    ASSERT_TRUE(face->sprite);
    EXPECT_EQ(face->sprite->sprite.texture->width(), 2);
    ASSERT_TRUE(face->material);
    EXPECT_EQ(face->material->material.kind, render::MaterialKind::Additive);
    SceneRenderer renderer(engine, false, 1);
    renderer.render_frame();
    EXPECT_EQ(renderer.screen().pixels[10 * 20 + 10], 0xff00ff00u);

    archive.close(ArchiveClose::destroy_objects);
    engine.step();
    EXPECT_FALSE(face->sprite) << "the renderer's sprite goes with the archive's";
    EXPECT_NO_THROW(renderer.render_frame());
}

TEST_F(DrawableAssets, ClosingWithoutObjectsKeepsThemDrawable) {
    AssetArchive& archive = library().open(write(entries()));
    GameObject& card = archive.load_template("Card").instantiate(scene());
    archive.close(ArchiveClose::keep_objects);
    engine.step();
    Image* face = card.find_child("Face")->get_component<Image>();
    ASSERT_TRUE(face->sprite);
    SceneRenderer renderer(engine, false, 1);
    renderer.render_frame();
    EXPECT_EQ(renderer.screen().pixels[10 * 20 + 10], 0xff00ff00u);
}

}  // namespace
}  // namespace tavo::testing
