// Layers, the decorative frame and the watermark.
#include <gtest/gtest.h>

#include <cstring>

#include "app/export_controller.hpp"
#include "platform/archive/archive_format.hpp"
#include "preview/overlays.hpp"
#include "preview/setting_controller.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

// Starts the harness in a temporary folder and loads the preview scene before each test. The tests
// use ExportController::instance and SettingController::instance without creating them, so they
// rely on this set-up.
class Overlays : public ::testing::Test {
  protected:
    Overlays() : system_(data_.path()) {
        system_.engine().load_scene("_PreviewScreen");
        system_.engine().run_frames(2);
    }
    GameObject& make(const std::string& name) {
        return system_.engine().active_scene()->create_object(name);
    }
    // Declared before system_, whose constructor takes this folder's path; members are built in
    // this order and destroyed in reverse, so the folder also outlives the harness.
    TemporaryFolder data_;
    SystemHarness system_;
};

TEST_F(Overlays, WatermarkShowsOneMarkAtTheNamedPlaceUnlessRemoved) {
    GameObject& holder = make("Marks");
    WaterMark* mark = holder.add_component<WaterMark>();
    std::vector<GameObject*> tops;
    for (int i = 0; i < 3; ++i) {
        GameObject& each = make("Top" + std::to_string(i));
        each.set_active(false);
        mark->_TopRandom.push_back(&each);
        tops.push_back(&each);
    }
    GameObject& corner = make("Corner");
    corner.set_active(false);
    mark->_BottomRight = &corner;
    // Which of the three is shown is left to chance, so the test counts active objects instead of
    // naming one.
    mark->SetWaterMark("TopRandom");
    int shown = 0;
    for (GameObject* each : tops) {
        shown += each->active_self();
    }
    EXPECT_EQ(shown, 1);
    // The first name differs from "BottomRight" in letter case alone, so a comparison that ignored
    // case would switch the corner on here.
    for (const char* other : {"bottomright", "", "Random", "BottomRandom"}) {
        mark->SetWaterMark(other);
    }
    EXPECT_FALSE(corner.active_self()) << "names compare exactly; empty lists show nothing";
    ExportController::instance->IsRemoveWaterMark = true;
    mark->SetWaterMark("BottomRight");
    EXPECT_FALSE(corner.active_self());
    // The same name is asked for again with the flag cleared. That it works now shows the flag
    // alone held the mark back.
    ExportController::instance->IsRemoveWaterMark = false;
    mark->SetWaterMark("BottomRight");
    EXPECT_TRUE(corner.active_self());
}

TEST_F(Overlays, LayersCycleAndTheLastHidesTheCounter) {
    GameObject& layer = make("Layer");
    Image* picture = layer.add_component<Image>();
    GameObject& counter_parent = make("CounterParent");
    Text* counter = counter_parent.add_component<Text>();
    SettingController::instance->_LayerImage = picture;
    SettingController::instance->_LayerCounter = counter;
    SettingController::instance->CounterParent = &counter_parent;
    std::vector<std::unique_ptr<Sprite>> sprites;
    LayerManagement* layers = make("LayerManagement").add_component<LayerManagement>();
    for (int i = 0; i < 3; ++i) {
        // The unique_ptrs own the sprites. When the vector grows, the pointers move but the
        // sprites stay put, so the raw pointers in _BunchOfLayers remain valid.
        sprites.push_back(std::make_unique<Sprite>(render::Sprite{}));
        layers->_BunchOfLayers.push_back(sprites.back().get());
    }
    layers->_LSprite = sprites[0].get();
    system_.engine().step();
    EXPECT_EQ(counter->text, "1");
    EXPECT_EQ(ExportController::instance->_LayerSprite.get(), sprites[0].get());
    layers->OnLayerButtonClicked();
    EXPECT_EQ(counter->text, "2");
    EXPECT_EQ(picture->sprite.get(), sprites[1].get());
    layers->OnLayerButtonClicked();
    EXPECT_FALSE(counter_parent.active_self()) << "the last layer hides the counter";
    EXPECT_EQ(ExportController::instance->_LayerSprite.get(), sprites[2].get());
    // With three layers the index goes 0, 1, 2 and then back to 0, and the counter hidden on layer
    // 2 has to come back.
    layers->OnLayerButtonClicked();
    EXPECT_EQ(layers->CurrentLayer, 0);
    EXPECT_TRUE(counter_parent.active_self());
}

TEST_F(Overlays, FramesComeFromArchivesAndGo) {
    auto bytes = [](const std::string& text) {
        std::vector<std::byte> out(text.size());
        std::memcpy(out.data(), text.data(), text.size());
        return out;
    };
    std::filesystem::path archive = data_.path() / "frame.zip";
    // archive.json maps the template name to its file. Gold is stored inactive and with an empty
    // rect, so the active state and the anchor checked below must come from the loading code.
    write_zip(
        archive,
        {{"archive.json", bytes(R"({"format": 1, "templates": {"Gold": {"file": "gold.json"}}})")},
         {"gold.json", bytes(R"({"objects": [{"name": "Gold", "active": false, "rect": {}}]})")}});
    GameObject& parent = make("FrameParent");
    FrameManager* frames = make("FrameManager").add_component<FrameManager>();
    frames->FrameParent = &parent;
    // The message is the archive path and the template name, split by question marks; a further
    // part does not disturb the load.
    system_.send("FrameManager", "loadMyFrame", archive.string() + "?Gold?ignored");
    // Loading may take several frames. This has to be an ASSERT, because the next line
    // dereferences the frame.
    ASSERT_TRUE(system_.run_until([&] { return frames->CurrentFrame.get() != nullptr; }, 600));
    GameObject& frame = *frames->CurrentFrame;
    EXPECT_TRUE(frame.active_self());
    EXPECT_EQ(frame.parent(), &parent);
    EXPECT_EQ(frame.rect.anchor_max, (Vec2{1, 1}));
    EXPECT_TRUE(ExportController::instance->_IsFrameSelected);
    EXPECT_EQ(ExportController::instance->_FramePrefabName, "Gold");
    system_.send("FrameManager", "RemoveFrame", "");
    system_.engine().run_frames(2);
    EXPECT_FALSE(frames->CurrentFrame);
    EXPECT_FALSE(ExportController::instance->_IsFrameSelected);

    // The removal left _IsFrameSelected false, so the true expected below is set by the failed
    // load itself.
    system_.send("FrameManager", "loadMyFrame", (data_.path() / "missing.zip").string() + "?Gold");
    system_.engine().run_frames(5);
    EXPECT_TRUE(system_.logged("Bundle file loaded from storage but cannot generate."));
    EXPECT_TRUE(ExportController::instance->_IsFrameSelected);
}

}  // namespace
}  // namespace tavo
