// Scene loading: at once, in the background with activation held back, survivors, and broken
// scenes that must leave the current one standing.
#include <fstream>
#include <thread>

#include "tests/core/core_fixture.hpp"

namespace tavo::test {
namespace {

class Scenes : public CoreTest {
  protected:
    // The scenes are only registered here. No test has one open until it loads it, usually through
    // open_first().
    Scenes() {
        engine_.register_scene("first", Json::parse(R"({"objects": [
            {"name": "first-root", "components": [{"type": "Test.Tracer"}],
             "children": [{"name": "first-child"}]}]})"));
        engine_.register_scene("second", Json::parse(R"({"objects": [
            {"name": "second-root", "components": [{"type": "Test.Tracer"}]}]})"));
    }
    // Loads and steps once, since the load takes effect only in the next frame. A failed ASSERT
    // ends this helper but not the test that called it.
    void open_first() {
        ASSERT_TRUE(engine_.load_scene("first"));
        engine_.step();
        ASSERT_NE(engine_.find_object("first-root"), nullptr);
    }
    void write_scene_file(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(content_root() / "scenes");
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a test loads it.
        std::ofstream(content_root() / "scenes" / (name + ".json")) << text;
    }
};

TEST_F(Scenes, LoadAtOnceReplacesAtTheStartOfTheNextFrame) {
    open_first();
    // A Ref turns empty when its object is destroyed, so it can be tested after the change, where
    // a plain pointer would dangle.
    Ref<GameObject> old_root(engine_.find_object("first-root"));
    ASSERT_TRUE(engine_.load_scene("second"));
    EXPECT_TRUE(old_root) << "nothing changes before the next frame";
    EXPECT_EQ(engine_.active_scene()->name(), "first");
    // Drops the first scene's own start, so the list begins with the hooks of the change itself.
    events().clear();
    engine_.step();
    EXPECT_FALSE(old_root);
    EXPECT_EQ(engine_.active_scene()->name(), "second");
    // The old scene goes before the new one wakes, and the new one runs its first frame at once.
    std::vector<std::string> expected_start = {"first-root:OnDisable", "first-root:OnDestroy",
                                               "second-root:Awake",    "second-root:OnEnable",
                                               "second-root:Start",    "second-root:Update"};
    // Guards the begin() + 6 below, which would be out of bounds with fewer events. Only the first
    // six are compared, so later hooks of the same frame do no harm.
    ASSERT_GE(events().size(), expected_start.size());
    EXPECT_EQ(std::vector<std::string>(events().begin(), events().begin() + 6), expected_start);
}

TEST_F(Scenes, SceneFileFromTheContentFolderLoads) {
    write_scene_file("on-disk", R"({"objects": [{"name": "from-file"}]})");
    ASSERT_TRUE(engine_.load_scene("on-disk"));
    engine_.step();
    EXPECT_NE(engine_.find_object("from-file"), nullptr);
}

TEST_F(Scenes, BackgroundLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    open_first();
    AsyncOperation operation = engine_.load_scene_async("second");
    operation.set_allow_activation(false);
    // Each pass sleeps a millisecond to give the background work time. The limit of 2000 passes
    // makes a load that never gets there fail the test instead of hanging it.
    for (int frame = 0; frame < 2000 && operation.progress() < 0.9f; ++frame) {
        engine_.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FLOAT_EQ(operation.progress(), 0.9f);
    // More frames alone must not move the load on: while activation is held back, the old scene
    // stays whole and in use.
    engine_.run_frames(5);
    EXPECT_FLOAT_EQ(operation.progress(), 0.9f);
    EXPECT_FALSE(operation.done());
    EXPECT_EQ(engine_.active_scene()->name(), "first");
    EXPECT_NE(engine_.find_object("first-root"), nullptr);

    operation.set_allow_activation(true);
    // The loading is already done at this point, so a single frame is enough to change scenes and
    // finish the operation.
    engine_.step();
    EXPECT_TRUE(operation.done());
    EXPECT_FLOAT_EQ(operation.progress(), 1.0f);
    EXPECT_TRUE(operation.error().empty());
    EXPECT_EQ(engine_.active_scene()->name(), "second");
    EXPECT_EQ(engine_.find_object("first-root"), nullptr);
}

TEST_F(Scenes, TaskOnASurvivorWaitsForTheBackgroundLoad) {
    open_first();
    GameObject& keeper = engine_.active_scene()->create_object("keeper");
    // Without this, the change of scene would destroy the object and the Runner that owns the
    // waiting task.
    engine_.keep_across_scene_loads(keeper);
    Runner& runner = add<Runner>(keeper);
    std::string seen;
    // Takes everything as parameters and captures nothing, because a coroutine lambda's captures
    // live in the lambda and not in the coroutine's frame. The engine and the string are held by
    // reference and must outlive the task.
    auto waiter = [](Engine& engine, AsyncOperation operation, std::string& seen) -> Task {
        co_await wait_for(operation);
        // Read only after the wait, so "second" shows that the new scene was already the active
        // one when the task went on.
        seen = engine.active_scene()->name();
    };
    runner.start_task("wait", waiter(engine_, engine_.load_scene_async("second"), seen));
    // An empty string means that the task has not gone on yet.
    for (int frame = 0; frame < 2000 && seen.empty(); ++frame) {
        engine_.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(seen, "second");
}

TEST_F(Scenes, ObjectsKeptAcrossLoadsSurviveAndKeepRunning) {
    engine_.register_scene("with-survivor", Json::parse(R"({"objects": [
        {"name": "marked", "survives_scene_loads": true, "components": [{"type": "Test.Tracer"}],
         "children": [{"name": "marked-child", "components": [{"type": "Test.Tracer"}]}]},
        {"name": "kept-by-call", "children": [{"name": "kept-child",
            "components": [{"type": "Test.Tracer"}]}]},
        {"name": "ordinary", "components": [{"type": "Test.Tracer"}]}]})"));
    ASSERT_TRUE(engine_.load_scene("with-survivor"));
    engine_.step();
    engine_.keep_across_scene_loads(*engine_.find_object("kept-child"));  // takes its root
    Ref<GameObject> ordinary(engine_.find_object("ordinary"));
    // Two changes in a row: the survivors must also come through a load that starts after they
    // have left their first scene.
    ASSERT_TRUE(engine_.load_scene("first"));
    engine_.step();
    ASSERT_TRUE(engine_.load_scene("second"));
    // Cleared before the last step, so the counts below cover one frame only.
    events().clear();
    engine_.step();
    EXPECT_FALSE(ordinary);
    for (std::string name : {"marked", "marked-child", "kept-by-call", "kept-child"}) {
        EXPECT_NE(engine_.find_object(name), nullptr) << name;
        // Survivors, children included, now belong to the persistent scene and no longer to the
        // one that was loaded with them.
        EXPECT_EQ(engine_.find_object(name)->scene(), &engine_.persistent_scene()) << name;
    }
    // "kept-by-call" is left out because it has no Tracer and so leaves no events. Exactly one
    // Update per frame shows that moving an object does not enlist it twice.
    for (std::string name : {"marked", "marked-child", "kept-child"}) {
        EXPECT_EQ(std::count(events().begin(), events().end(), name + ":Update"), 1) << name;
        EXPECT_EQ(std::count(events().begin(), events().end(), name + ":OnDestroy"), 0) << name;
    }
}

TEST_F(Scenes, InactiveObjectsOfATreeWakeWhenActivated) {
    engine_.register_scene("sleeping", Json::parse(R"({"objects": [
        {"name": "sleeper", "active": false, "components": [{"type": "Test.Tracer"}],
         "children": [{"name": "sleeper-child", "components": [{"type": "Test.Tracer"}]}]}]})"));
    ASSERT_TRUE(engine_.load_scene("sleeping"));
    engine_.step();
    // Not even Awake has run. The child is not marked inactive itself, but it sleeps along with
    // its parent.
    EXPECT_TRUE(events().empty()) << ::testing::PrintToString(events());
    // The scene's own lookup by path does find inactive objects, unlike the engine's lookup by
    // name.
    GameObject* sleeper = engine_.active_scene()->find("sleeper");
    ASSERT_NE(sleeper, nullptr);
    EXPECT_EQ(engine_.find_object("sleeper"), nullptr) << "inactive objects are not found by name";
    sleeper->set_active(true);
    engine_.step();
    for (std::string name : {"sleeper", "sleeper-child"}) {
        // All four hooks run exactly once within the same frame, for the child as well as for the
        // object that was activated.
        for (std::string hook : {":Awake", ":OnEnable", ":Start", ":Update"}) {
            EXPECT_EQ(std::count(events().begin(), events().end(), name + hook), 1) << name + hook;
        }
    }
}

// Object trees placed under a parent at run time (as archives' object templates are).
TEST_F(Scenes, TreeInstantiatedUnderAParentWakesThereOrLeavesNothing) {
    open_first();
    GameObject& parent = *engine_.find_object("first-root");
    struct Case {
        std::string name;
        std::string tree;
        bool ok;
    };
    for (const Case& c :
         {Case{"good", R"({"objects": [{"id": 1, "name": "made", "children": [{"name": "inner",
              "components": [{"type": "Test.Tracer"},
                             {"type": "Test.Holder", "fields": {"object": {"$ref": 1}}}]}]}]})",
               true},
          Case{"broken", R"({"objects": [{"name": "made-broken", "children": [{"name": "inner",
              "components": [{"type": "Test.Tracer"},
                             {"type": "Test.Plain", "fields": {"number": "x"}}]}]}]})",
               false}}) {
        SCOPED_TRACE(c.name);
        events().clear();
        // Taken for each case anew, since the "good" tree stays under the parent when the "broken"
        // one is tried.
        const std::size_t children_before = parent.children().size();
        // Parsing stands outside the EXPECT_THROW, so the broken tree has to pass here: its bad
        // number is found only when the objects are made.
        ObjectTree tree = ObjectTree::parse(Json::parse(c.tree), engine_.types(), c.name);
        if (c.ok) {
            std::vector<GameObject*> made = engine_.active_scene()->instantiate(tree, &parent);
            // Only the top objects of the tree are returned: "made" is in the list, its child
            // "inner" is not.
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0]->parent(), &parent);
            EXPECT_EQ(made[0]->scene(), engine_.active_scene());
            GameObject* inner = engine_.active_scene()->find("first-root/made/inner");
            ASSERT_NE(inner, nullptr);
            // The reference to id 1 leads to the object made from this tree, even though the tree
            // was put under another one.
            EXPECT_EQ(inner->get_component<Holder>()->object.get(), made[0]);
            // No frame has run since the call, so Awake and OnEnable happen inside instantiate()
            // itself. Start and Update are not due yet.
            EXPECT_EQ(events(), (std::vector<std::string>{"inner:Awake", "inner:OnEnable"}));
        } else {
            EXPECT_THROW(engine_.active_scene()->instantiate(tree, &parent), TreeError);
            EXPECT_EQ(parent.children().size(), children_before);
            // The Tracer stands before the bad component, yet none of its hooks ran: no object may
            // wake until the whole tree has been built.
            EXPECT_TRUE(events().empty()) << ::testing::PrintToString(events());
            EXPECT_EQ(engine_.active_scene()->find("first-root/made-broken"), nullptr);
        }
    }
}

struct BrokenScene {
    std::string name;
    std::string file_text;  // written to scenes/<name>.json unless empty
    std::string tree;       // registered unless empty
    std::string log_fragment;
};

void PrintTo(const BrokenScene& c, std::ostream* out) {
    *out << c.name;
}

class BrokenScenes : public Scenes, public ::testing::WithParamInterface<BrokenScene> {
  protected:
    // With both texts empty nothing is set up, which is what the cases for a missing file and for
    // a bad name need.
    void prepare(const BrokenScene& c) {
        if (!c.file_text.empty()) {
            write_scene_file(c.name, c.file_text);
        }
        if (!c.tree.empty()) {
            engine_.register_scene(c.name, Json::parse(c.tree));
        }
    }
    // Shared by both ways of loading. The events are not cleared after open_first(), so an
    // OnDestroy at any time since then would count.
    void expect_first_scene_kept(const BrokenScene& c) {
        EXPECT_EQ(engine_.active_scene()->name(), "first");
        EXPECT_NE(engine_.find_object("first-root"), nullptr);
        EXPECT_NE(engine_.find_object("first-child"), nullptr);
        EXPECT_EQ(std::count(events().begin(), events().end(), "first-root:OnDestroy"), 0);
        // Exactly one line may name both the scene and the reason: a failure must be neither
        // silent nor logged twice.
        EXPECT_EQ(log_lines({c.name, c.log_fragment}).size(), 1u) << ::testing::PrintToString(log_);
    }
};

TEST_P(BrokenScenes, LoadAtOnceLogsAndKeepsTheCurrentScene) {
    const BrokenScene& c = GetParam();
    open_first();
    prepare(c);
    // The return value is not looked at here. What counts is the state after the frames below, in
    // which a wrongly accepted scene would take over.
    engine_.load_scene(c.name);
    engine_.run_frames(2);
    expect_first_scene_kept(c);
}

TEST_P(BrokenScenes, BackgroundLoadLogsFailsTheOperationAndKeepsTheCurrentScene) {
    const BrokenScene& c = GetParam();
    open_first();
    prepare(c);
    AsyncOperation operation = engine_.load_scene_async(c.name);
    for (int frame = 0; frame < 2000 && !operation.done(); ++frame) {
        engine_.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One frame more after the operation is done, so that a scene change still waiting would show
    // before the checks.
    engine_.step();
    EXPECT_TRUE(operation.done());
    EXPECT_FALSE(operation.error().empty());
    expect_first_scene_kept(c);
}

// Every case runs through both loading tests. Only "invalid_json" uses a file, because prepare()
// parses registered trees itself and would throw on such text. The last case holds path characters
// and has to be turned away as a name, not reported as a file that cannot be opened.
INSTANTIATE_TEST_SUITE_P(
    Core, BrokenScenes,
    ::testing::Values(
        BrokenScene{"unknown_type", "",
                    R"({"objects": [{"name": "x", "components": [{"type": "Test.Nope"}]}]})",
                    "unknown component type"},
        BrokenScene{"unknown_field", "",
                    R"({"objects": [{"name": "x", "components": [
                        {"type": "Test.Plain", "fields": {"colour": 1}}]}]})",
                    "colour"},
        BrokenScene{"wrong_field_type", "",
                    R"({"objects": [{"name": "x", "components": [
                        {"type": "Test.Plain", "fields": {"number": "three"}}]}]})",
                    "number"},
        BrokenScene{"fraction_for_whole_number", "",
                    R"({"objects": [{"name": "x", "components": [
                        {"type": "Test.Plain", "fields": {"number": 2.5}}]}]})",
                    "number"},
        BrokenScene{"dangling_ref", "",
                    R"({"objects": [{"name": "x", "components": [
                        {"type": "Test.Holder", "fields": {"object": {"$ref": 99}}}]}]})",
                    "$ref 99"},
        BrokenScene{"unknown_object_key", "", R"({"objects": [{"name": "x", "colour": 1}]})",
                    "colour"},
        BrokenScene{"duplicate_id", "",
                    R"({"objects": [{"id": 1, "name": "x"}, {"id": 1, "name": "y"}]})",
                    "used twice"},
        BrokenScene{"invalid_json", R"({"objects": [)", "", "not valid JSON"},
        BrokenScene{"missing_file", "", "", "cannot be opened"},
        BrokenScene{"not_a_name/..", "", "", "not a scene name"}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores in test names, so "not_a_name/.."
        // becomes "not_a_name___". The scene's real name stays as it is.
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

}  // namespace
}  // namespace tavo::test
