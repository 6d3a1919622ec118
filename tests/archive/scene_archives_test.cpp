// Scenes that name assets of archives in a folder: "NAME:kind/name".
#include "platform/archive/scene_archives.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/archive/archive_fixture.hpp"

namespace tavo::testing {
namespace {

// A scene component pointing at an archive's template and sprite.
class Catalogue : public Behaviour<Catalogue> {
  public:
    // Scene JSON selects the component by this string, so it must match the "type" written in
    // load() and in the last test.
    static constexpr std::string_view type_name = "Test.Catalogue";
    static void describe(Describer<Catalogue>& describer) {
        // The scene JSON sets these two fields by the names "stage" and "picture".
        describer.TAVO_FIELD(stage).TAVO_FIELD(picture);
    }
    Ref<ObjectTemplate> stage;
    Ref<PackedSprite> picture;
};

// Sets up an engine whose scenes may name archive assets: the component type is registered, the
// resolver is installed for the temporary folder, and shop.zip is written there. "shop:sprite/Red"
// then means the asset sprite/Red inside shop.zip.
class SceneArchivesTest : public ArchiveTest {
  protected:
    SceneArchivesTest() {
        engine.types().add<Catalogue>();
        SceneArchives::install(engine, folder.path());
        write(sample_entries(), "shop.zip");
    }

    // Loads a scene whose one component names these two assets; answers whether it came up.
    bool load(const std::string& scene, const std::string& stage, const std::string& picture) {
        // Gives {"stage": {"$asset": "shop:template/Pair"}, ...}, the same form a scene written by
        // hand would use.
        Json fields = {{"stage", {{"$asset", stage}}}, {"picture", {{"$asset", picture}}}};
        engine.register_scene(
            scene, Json{{"objects",
                         {{{"name", "Shop"},
                           {"components", {{{"type", "Test.Catalogue"}, {"fields", fields}}}}}}}});
        engine.load_scene(scene);
        engine.step();
        // The result is read after a step. A failed load leaves the earlier scene active, so
        // success is told by name, and each call needs a scene name different from the active one.
        return engine.active_scene()->name() == scene;
    }
    // Null when the active scene has no Shop object, so callers check it where the load itself is
    // under test.
    Catalogue* shown() {
        GameObject* shop = engine.active_scene()->find("Shop");
        return shop ? shop->get_component<Catalogue>() : nullptr;
    }
    bool logged(const std::string& part) const {
        for (const std::string& line : log) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(SceneArchivesTest, AScenesAssetsComeFromOneArchiveOpenedOnceAndKeptOpen) {
    ASSERT_TRUE(load("First", "shop:template/Pair", "shop:sprite/Red"));
    Catalogue* first = shown();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->stage.get(), nullptr);
    EXPECT_EQ(first->stage->name(), "Pair");
    ASSERT_NE(first->picture.get(), nullptr);
    ASSERT_EQ(library().open_archives().size(), 1u);
    AssetArchive* archive = library().open_archives().front();
    // Equal addresses show that the scene received the archive's own object and not a second copy.
    EXPECT_EQ(first->picture.get(), archive->find<PackedSprite>("sprite/Red"));
    // Kept to compare addresses after the next load: an equal pointer means the template was found
    // again instead of being loaded anew.
    ObjectTemplate* stage = first->stage.get();

    // The next scene finds the same archive, still open, and the same objects in it; what was
    // taken from it by the first scene stays usable.
    ASSERT_TRUE(load("Second", "shop:template/Pair", "shop:sprite/Red"));
    EXPECT_EQ(library().open_archives().size(), 1u);
    EXPECT_EQ(shown()->stage.get(), stage);
    GameObject& copy = shown()->stage->instantiate(scene());
    // The template is called Pair in the manifest, but the object it creates carries its own name,
    // Root.
    EXPECT_EQ(copy.name(), "Root");
}

TEST_F(SceneArchivesTest, AnArchiveClosedElsewhereOpensAgainWhenASceneNamesIt) {
    ASSERT_TRUE(load("First", "shop:template/Pair", "shop:sprite/Red"));
    // This destroys the objects the first scene was given, so the second load must not be answered
    // from an archive remembered as open. The count of one below also shows that the closed
    // archive has left the list.
    library().open_archives().front()->close(ArchiveClose::destroy_objects);
    ASSERT_TRUE(load("Second", "shop:template/Pair", "shop:sprite/Red"));
    ASSERT_NE(shown()->stage.get(), nullptr);
    EXPECT_EQ(library().open_archives().size(), 1u);
}

TEST_F(SceneArchivesTest, ABadNameAMissingArchiveOrAMissingAssetFailsTheSceneSayingWhy) {
    {
        // The inner block closes the stream, so the junk is on disk before a scene asks for it.
        std::ofstream junk(folder.path() / "broken.zip", std::ios::binary);
        junk << "not a zip at all";
    }
    std::filesystem::create_directories(folder.path() / "sub");
    // This archive really exists, so the refusal of 'sub/inner' must come from the rule on names
    // and not from a missing file.
    write(sample_entries(), "sub/inner.zip");
    struct Case {
        const char* stage;
        const char* picture;
        const char* message;
    };
    // The text before the colon is checked as an archive name, then the archive is opened, then
    // the asset is looked up; the rows fail at each of these stages. The last row has a good stage
    // and a bad picture, so its message must come from the second field.
    const Case cases[] = {
        {"../shop:template/Pair", "shop:sprite/Red", "'../shop' is not an archive name"},
        {"sub/inner:template/Pair", "shop:sprite/Red", "'sub/inner' is not an archive name"},
        {"..:template/Pair", "shop:sprite/Red", "'..' is not an archive name"},
        {":template/Pair", "shop:sprite/Red", "'' is not an archive name"},
        {"template/Pair", "shop:sprite/Red", "names no archive"},
        {"shop:Pair", "shop:sprite/Red", "is not \"kind/name\""},
        {"absent:template/Pair", "shop:sprite/Red", "no archive 'absent.zip' in"},
        {"broken:template/Pair", "shop:sprite/Red", "archive 'broken.zip' cannot be read"},
        {"shop:template/Nothing", "shop:sprite/Red",
         "archive 'shop.zip' has no asset "
         "'template/Nothing'"},
        {"shop:template/Pair", "shop:sprite/Blue", "archive 'shop.zip' has no asset 'sprite/Blue'"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.stage + std::string(" ") + each.picture);
        // Without this, a message logged for an earlier row could satisfy the checks of a later
        // one.
        log.clear();
        EXPECT_FALSE(load("Broken", each.stage, each.picture));
        // The starting scene stays active after each failure, so every row begins from the same
        // state.
        EXPECT_EQ(engine.active_scene()->name(), "Test");
        EXPECT_TRUE(logged("Scene 'Broken' cannot be loaded: ")) << ::testing::PrintToString(log);
        EXPECT_TRUE(logged(each.message)) << ::testing::PrintToString(log);
    }
}

TEST_F(SceneArchivesTest, WithoutAResolverAScenesAssetFailsIt) {
    // A separate engine on which SceneArchives::install is not called. It needs its own log sink,
    // because the fixture's helpers look only at the fixture's log.
    Engine bare{Engine::Options{}};
    std::vector<std::string> lines;
    bare.log().set_echo_to_stderr(false);
    bare.log().add_sink([&lines](const std::string& line) { lines.push_back(line); });
    bare.types().add<Catalogue>();
    bare.register_scene("Shop", Json::parse(R"({"objects": [{"name": "Shop", "components": [{"type":
            "Test.Catalogue", "fields": {"picture": {"$asset": "shop:sprite/Red"}}}]}]})"));
    bare.load_scene("Shop");
    bare.step();
    // This engine had no scene before the failed load, so there is none to fall back on.
    EXPECT_EQ(bare.active_scene(), nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("no asset \"shop:sprite/Red\""), std::string::npos) << lines.back();
}

}  // namespace
}  // namespace tavo::testing
