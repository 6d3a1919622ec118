// Layers, the decorative frame and the watermark.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>

#include "app/export_controller.hpp"
#include "platform/archive/archive_format.hpp"
#include "platform/archive/asset_archive.hpp"
#include "preview/overlays.hpp"
#include "preview/setting_controller.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

// Runs each case in a freshly loaded preview scene. The two frames let the scene come up before
// the tests reach for its controllers through their static instances.
class Overlays : public ::testing::Test {
  protected:
    Overlays() : system_(data_.path()) {
        system_.engine().load_scene("_PreviewScreen");
        system_.engine().run_frames(2);
    }
    // The object belongs to the active scene, so the reference is good only until that object is
    // destroyed or another scene is loaded.
    GameObject& make(const std::string& name) {
        return system_.engine().active_scene()->create_object(name);
    }
    // Must stay declared before system_: members are built in this order, and the harness takes
    // its path from the folder. Destruction runs the other way round, so the folder also outlasts
    // the harness.
    TemporaryFolder data_;
    SystemHarness system_;
};

TEST_F(Overlays, WatermarkShowsOneMarkAtTheNamedPlaceUnlessRemoved) {
    GameObject& holder = make("Marks");
    WaterMark* mark = holder.add_component<WaterMark>();
    std::vector<GameObject*> marks;
    // Makes a mark that starts hidden and notes it in marks, so that shown_now can later look
    // through the random groups and the four corners alike.
    auto hidden_mark = [&](const std::string& name) {
        GameObject& each = make(name);
        each.set_active(false);
        marks.push_back(&each);
        return &each;
    };
    for (int i = 0; i < 3; ++i) {
        mark->_TopRandom.push_back(hidden_mark("Top" + std::to_string(i)));
        mark->_BottomRandom.push_back(hidden_mark("Bottom" + std::to_string(i)));
    }
    mark->_TopLeft = hidden_mark("TopLeft");
    mark->_TopRight = hidden_mark("TopRight");
    mark->_BottomLeft = hidden_mark("BottomLeft");
    mark->_BottomRight = hidden_mark("BottomRight");
    // Returns the names of the visible marks and hides them again, so each row starts with nothing
    // shown and does not depend on SetWaterMark clearing the previous mark.
    auto shown_now = [&] {
        std::vector<std::string> names;
        for (GameObject* each : marks) {
            if (each->active_self()) {
                names.push_back(each->name());
                each->set_active(false);
            }
        }
        return names;
    };
    // Places are matched by exact name: "bottomright" shows nothing, and neither does "Random"
    // without Top or Bottom. The removed flag wins over a valid place.
    const struct {
        const char* position;
        bool removed;
        const char* shown;  // "" none; a name ending in '*' any mark of that group
    } cases[] = {
        {"TopRandom", false, "Top*"},
        {"BottomRandom", false, "Bottom*"},
        {"Random", false, ""},
        {"TopLeft", false, "TopLeft"},
        {"TopRight", false, "TopRight"},
        {"BottomLeft", false, "BottomLeft"},
        {"BottomRight", false, "BottomRight"},
        {"bottomright", false, ""},
        {"", false, ""},
        {"TopRandom", true, ""},
        {"BottomRight", true, ""},
    };
    for (const auto& each : cases) {
        // Written for each row, false included, because the controller is shared and would
        // otherwise keep the value of the row before.
        ExportController::instance->IsRemoveWaterMark = each.removed;
        mark->SetWaterMark(each.position);
        std::vector<std::string> names = shown_now();
        std::string expected = each.shown;
        if (expected.empty()) {
            EXPECT_TRUE(names.empty()) << each.position << " " << each.removed;
        } else if (expected.back() == '*') {
            ASSERT_EQ(names.size(), 1u) << each.position;
            // Searching backwards from position 0 can only match at the start of the name, so a
            // result of 0 means that it begins with the expected text less its '*': "Top*" accepts
            // "Top1".
            EXPECT_EQ(names[0].rfind(expected.substr(0, expected.size() - 1), 0), 0u)
                << each.position << " showed " << names[0];
        } else {
            EXPECT_EQ(names, std::vector<std::string>{expected}) << each.position;
        }
    }
}

TEST_F(Overlays, LayersCycleAndTheLastHidesTheCounter) {
    SettingController& controller = *SettingController::instance;
    // after_taps lists the layer expected after each tap. Three layers start at 0 and go 1, 2,
    // then round to 0 and 1; a single layer stays at 0.
    const struct {
        int layers;
        std::vector<int> after_taps;
    } cases[] = {{3, {1, 2, 0, 1}}, {1, {0, 0}}};
    for (const auto& each : cases) {
        // Owns the sprites, while the component gets plain pointers to them. Each sprite is
        // allocated on its own, so its address stays the same when the vector grows, and the
        // vector lives until after the component is destroyed.
        std::vector<std::unique_ptr<Sprite>> sprites;
        LayerManagement* layers = make("Layers").add_component<LayerManagement>();
        for (int i = 0; i < each.layers; ++i) {
            sprites.push_back(std::make_unique<Sprite>(render::Sprite{}));
            layers->_BunchOfLayers.push_back(sprites.back().get());
        }
        layers->_LSprite = sprites[0].get();
        // Blanked so that the "1" read after the step must have been written by this row's
        // component and not left by the row before.
        controller._LayerCounter->text = "";
        system_.engine().step();
        EXPECT_EQ(controller._LayerCounter->text, "1");
        EXPECT_EQ(ExportController::instance->_LayerSprite.get(), sprites[0].get());
        for (int expected : each.after_taps) {
            system_.send("SettingController", "OnLayerButtonClicked");
            system_.engine().step();
            auto index = static_cast<std::size_t>(expected);
            EXPECT_EQ(layers->CurrentLayer, expected) << each.layers;
            // With three layers the counter shows "1" and "2" for the first two and is hidden on
            // the third. A single layer is also the last one, so its counter is hidden from the
            // first tap. The text is checked only while the counter is visible.
            bool last = expected == each.layers - 1;
            EXPECT_EQ(controller.CounterParent->active_self(), !last) << each.layers << expected;
            if (!last) {
                EXPECT_EQ(controller._LayerCounter->text, std::to_string(expected + 1));
            }
            EXPECT_EQ(controller._LayerImage->sprite.get(), sprites[index].get());
            EXPECT_EQ(ExportController::instance->_LayerSprite.get(), sprites[index].get());
        }
        // Removed at once, so that when the next row taps, its own component is the only one from
        // this test left to answer.
        system_.engine().destroy_immediate(layers->game_object());
    }
}

TEST_F(Overlays, FramesComeFromArchivesAndGo) {
    auto bytes = [](const std::string& text) {
        std::vector<std::byte> out(text.size());
        std::memcpy(out.data(), text.data(), text.size());
        return out;
    };
    std::filesystem::path archive = data_.path() / "frame.zip";
    // archive.json maps the template name to the file that describes it. The template is stored
    // inactive, so the frame being active after the load is the work of FrameManager.
    write_zip(
        archive,
        {{"archive.json", bytes(R"({"format": 1, "templates": {"Gold": {"file": "gold.json"}}})")},
         {"gold.json", bytes(R"({"objects": [{"name": "Gold", "active": false, "rect": {}}]})")}});
    FrameManager& frames = *FrameManager::instance;
    GameObject* parent = system_.engine().active_scene()->find("PreviewOverlays/FrameParent");
    ASSERT_EQ(frames.FrameParent.get(), parent);
    // The step before the wait matters: the message has to drop the previous frame first, or the
    // old CurrentFrame would end the wait at once. The result is false if no frame appears within
    // the limit, which the failing cases below rely on.
    auto load = [&](const std::string& payload) {
        system_.send("FrameManager", "loadMyFrame", payload);
        system_.engine().step();
        return system_.run_until([&] { return frames.CurrentFrame.get() != nullptr; }, 600);
    };
    // A third field does no harm; the load further down gets by without one.
    ASSERT_TRUE(load(archive.string() + "?Gold?ignored"));
    GameObject& frame = *frames.CurrentFrame;
    EXPECT_TRUE(frame.active_self());
    EXPECT_EQ(frame.parent(), parent);
    EXPECT_EQ(frame.rect.anchor_max, (Vec2{1, 1}));
    EXPECT_TRUE(ExportController::instance->_IsFrameSelected);
    EXPECT_EQ(ExportController::instance->_FramePrefabName, "Gold");
    EXPECT_TRUE(ExportController::instance->_CurrentFrame) << "kept for the export";
    system_.send("FrameManager", "RemoveFrame", "");
    system_.engine().run_frames(2);
    EXPECT_FALSE(frames.CurrentFrame);
    EXPECT_FALSE(ExportController::instance->_IsFrameSelected);
    EXPECT_EQ(parent->children().size(), 0u);

    // Loads a frame again so that the failing message after it has something to remove.
    ASSERT_TRUE(load(archive.string() + "?Gold"));
    EXPECT_FALSE(load(archive.string())) << "no template name: nothing loads";
    EXPECT_EQ(parent->children().size(), 0u) << "and the previous frame is gone";
    EXPECT_FALSE(ExportController::instance->_CurrentFrame);
    EXPECT_TRUE(system_.logged("Frame payload without a template name"));

    EXPECT_FALSE(load((data_.path() / "missing.zip").string() + "?Gold"));
    EXPECT_TRUE(system_.logged("Bundle file loaded from storage but cannot generate."));
    // The two failures differ here: a payload without a template name leaves no archive for the
    // export, while a named frame whose archive cannot be opened still counts as selected.
    EXPECT_TRUE(ExportController::instance->_IsFrameSelected);
}

TEST_F(Overlays, TheChosenFrameOutlivesThePreviewForTheExport) {
    auto bytes = [](const std::string& text) {
        std::vector<std::byte> out(text.size());
        std::memcpy(out.data(), text.data(), text.size());
        return out;
    };
    std::filesystem::path archive = data_.path() / "frame.zip";
    write_zip(archive, {{"archive.json",
                         bytes(R"({"format": 1, "templates": {"Gold": {"file": "gold.json"}}})")},
                        {"gold.json", bytes(R"({"objects": [{"name": "Gold", "rect": {}}]})")}});
    system_.send("FrameManager", "loadMyFrame", archive.string() + "?Gold");
    ASSERT_TRUE(system_.run_until([] { return FrameManager::instance->CurrentFrame.get(); }, 600));
    // Loading the export scene replaces the preview scene and its overlays. What the export needs,
    // the selected flag, the template name and the archive, has to come through on
    // ExportController.
    system_.engine().load_scene("_ExportScene");
    system_.engine().run_frames(2);
    ASSERT_EQ(system_.active_scene(), "_ExportScene");
    ExportController& state = *ExportController::instance;
    EXPECT_TRUE(state._IsFrameSelected);
    // The controller holds the archive under a more general type, so it is cast back before a
    // template can be requested from it.
    auto* kept = dynamic_cast<AssetArchive*>(state._CurrentFrame.get());
    ASSERT_TRUE(kept) << "the frame's archive stays open across the scene load";
    // Loading the template by its stored name shows that the archive can still be read, which a
    // pointer that is merely set would not.
    TemplateRequest loading = kept->load_template_async(state._FramePrefabName);
    ASSERT_TRUE(system_.run_until([&] { return loading.done(); }, 600));
    EXPECT_TRUE(loading.get());
}

// The top mark drawn by each of `exports` export scenes in one run, each with four top marks.
std::vector<std::string> top_marks_drawn(std::optional<std::uint32_t> seed, int exports) {
    Engine::Options options;
    options.random_seed = seed;
    // Each call builds its own engine and so counts as one run. The scenes loaded in the loop
    // share that engine and draw one after another from the same random source.
    Engine engine(options);
    engine.log().set_echo_to_stderr(false);
    // An empty scene, registered once and loaded anew for each export, so no marks from the
    // previous round remain.
    engine.register_scene("Export", Json{{"objects", Json::array()}});
    std::vector<std::string> drawn;
    for (int i = 0; i < exports; ++i) {
        engine.load_scene("Export");
        engine.step();
        Scene& scene = *engine.active_scene();
        WaterMark* mark = scene.create_object("WaterMark").add_component<WaterMark>();
        for (int m = 0; m < 4; ++m) {
            GameObject& each = scene.create_object("Top" + std::to_string(m));
            each.set_active(false);
            mark->_TopRandom.push_back(&each);
        }
        mark->SetWaterMark("TopRandom");
        // Gathers each active mark and not just the first, so a draw that shows none or several
        // makes the number of names differ from the number of exports.
        for (const Ref<GameObject>& each : mark->_TopRandom) {
            if (each->active_self()) {
                drawn.push_back(each->name());
            }
        }
    }
    return drawn;
}

TEST(WaterMarkDraw, EachExportDrawsItsOwnMarkAndASeedRepeatsTheRun) {
    std::vector<std::string> unseeded = top_marks_drawn(std::nullopt, 24);
    ASSERT_EQ(unseeded.size(), 24u) << "one mark per export";
    // If the four marks are equally likely, 24 equal draws have a chance of 1 in 4^23, so this
    // does not fail by bad luck in practice.
    EXPECT_GT(std::set<std::string>(unseeded.begin(), unseeded.end()).size(), 1u)
        << "the same mark on every export";
    std::set<std::string> first_of_each_run;
    // Varying within one run is not enough, as each run could still begin with the same mark.
    // Twelve separate engines with one draw each cover that; twelve equal marks would have a
    // chance of 1 in 4^11, about one in four million.
    for (int run = 0; run < 12; ++run) {
        first_of_each_run.insert(top_marks_drawn(std::nullopt, 1).at(0));
    }
    EXPECT_GT(first_of_each_run.size(), 1u) << "the same mark in every run";

    // The two calls share no engine, so equal lists can only come from the seed. The comparison of
    // seeds 7 and 8 does not depend on luck either: both lists are the same each time the test
    // runs.
    EXPECT_EQ(top_marks_drawn(7, 12), top_marks_drawn(7, 12));
    EXPECT_NE(top_marks_drawn(7, 12), top_marks_drawn(8, 12));
}

}  // namespace
}  // namespace tavo
