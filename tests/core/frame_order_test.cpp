// The order of one frame, as a trace of hooks, tasks and frame stages.
#include "tests/core/core_fixture.hpp"

namespace tavo::test {
namespace {

// Starts a task in Start that waits one frame, then for the end of that frame.
class Starter : public Behaviour<Starter> {
  public:
    static constexpr std::string_view type_name = "Test.Starter";
    static void describe(Describer<Starter>&) {}
    void Start() override { start_task("run", run()); }
    Task run() {
        trace_of(engine()).add("task:begin");
        co_await next_frame();
        trace_of(engine()).add("task:next-frame");
        co_await end_of_frame();
        trace_of(engine()).add("task:end-of-frame");
    }
};

// Destroys its target in the Update of one frame.
class Destroyer : public Behaviour<Destroyer> {
  public:
    static constexpr std::string_view type_name = "Test.Destroyer";
    static void describe(Describer<Destroyer>& d) {
        d.field("target", &Destroyer::target).field("frame", &Destroyer::frame);
    }
    Ref<GameObject> target;
    int frame = 0;
    void Update() override {
        if (engine().time().frame_count == static_cast<std::uint64_t>(frame)) {
            trace_of(engine()).add("destroy:" + target->name());
            engine().destroy(*target);
        }
    }
};

// Adds a traced object from its Update in one frame.
class Spawner : public Behaviour<Spawner> {
  public:
    static constexpr std::string_view type_name = "Test.Spawner";
    static void describe(Describer<Spawner>& d) { d.field("frame", &Spawner::frame); }
    int frame = 0;
    void Update() override {
        if (engine().time().frame_count == static_cast<std::uint64_t>(frame)) {
            engine().active_scene()->create_object("late").add_component<Tracer>();
        }
    }
};

class FrameOrder : public CoreTest {
  protected:
    FrameOrder() {
        engine_.types().add<Starter>();
        engine_.types().add<Destroyer>();
        engine_.types().add<Spawner>();
        for (auto [stage, name] :
             {std::pair{FrameStage::animate, "animate"}, std::pair{FrameStage::render, "render"},
              std::pair{FrameStage::end_of_frame, "end_of_frame"}}) {
            engine_.add_frame_hook(
                stage, [this, name] { events().push_back(std::string("hook:") + name); });
        }
    }

    std::vector<std::string> next_frame() {
        events().clear();
        engine_.step();
        return events();
    }
};

TEST_F(FrameOrder, HooksTasksStagesAndDestroysFollowTheDocumentedOrder) {
    engine_.register_scene("order", Json::parse(R"({"objects": [
        {"name": "a", "components": [
            {"type": "Test.Tracer"}, {"type": "Test.Starter"},
            {"type": "Test.Destroyer", "fields": {"target": {"$ref": 2}, "frame": 2}}]},
        {"id": 2, "name": "b", "components": [{"type": "Test.Tracer"}]}]})"));
    ASSERT_TRUE(engine_.load_scene("order"));
    engine_.post_message({"a", "Ping", "x"});

    EXPECT_EQ(next_frame(), (std::vector<std::string>{
                                "a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable",  // activation
                                "a:Ping(x)",                                       // messages
                                "a:Start", "task:begin", "b:Start",                // first frame
                                "a:Update", "b:Update",                            //
                                "hook:animate", "a:LateUpdate", "b:LateUpdate",    //
                                "hook:render", "hook:end_of_frame"}));
    EXPECT_EQ(next_frame(), (std::vector<std::string>{
                                "a:Update", "destroy:b", "b:Update",  // destroyed, still whole
                                "task:next-frame",                    //
                                "hook:animate", "a:LateUpdate", "b:LateUpdate", "hook:render",
                                "task:end-of-frame", "hook:end_of_frame",  //
                                "b:OnDisable", "b:OnDestroy"}));           // deferred destroy
    EXPECT_EQ(next_frame(), (std::vector<std::string>{"a:Update", "hook:animate", "a:LateUpdate",
                                                      "hook:render", "hook:end_of_frame"}));
}

TEST_F(FrameOrder, UpdatesRunInCreationOrderAndLateComersStartFirst) {
    engine_.register_scene("tree", Json::parse(R"({"objects": [
        {"name": "p", "components": [{"type": "Test.Tracer"}], "children": [
            {"name": "p1", "components": [{"type": "Test.Tracer"}, {"type": "Test.Spawner", "fields": {"frame": 2}}]},
            {"name": "p2", "components": [{"type": "Test.Tracer"}]}]},
        {"name": "q", "components": [{"type": "Test.Tracer"}]}]})"));
    ASSERT_TRUE(engine_.load_scene("tree"));
    engine_.step();
    add<Tracer>(create("r"));  // awake at once, starts with the next frame

    auto without_late_updates = [](std::vector<std::string> events) {
        std::erase_if(events, [](const std::string& event) {
            return event.ends_with(":LateUpdate") || event.starts_with("hook:");
        });
        return events;
    };
    EXPECT_EQ(without_late_updates(next_frame()),
              (std::vector<std::string>{"r:Start", "p:Update", "p1:Update", "late:Awake",
                                        "late:OnEnable", "p2:Update", "q:Update", "r:Update"}));
    EXPECT_EQ(without_late_updates(next_frame()),
              (std::vector<std::string>{"late:Start", "p:Update", "p1:Update", "p2:Update",
                                        "q:Update", "r:Update", "late:Update"}));
}

TEST_F(FrameOrder, DisabledComponentStartsOnlyOnceEnabledAndSkipsUpdatesUntilThen) {
    engine_.register_scene("one", Json::parse(R"({"objects": [
        {"name": "s", "components": [{"type": "Test.Tracer", "enabled": false}]}]})"));
    ASSERT_TRUE(engine_.load_scene("one"));
    auto frame = next_frame();
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "s:Awake"), 1);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "s:Start"), 0);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "s:Update"), 0);

    engine_.find_object("s")->get_component<Tracer>()->set_enabled(true);
    frame = next_frame();
    std::erase_if(frame, [](const std::string& event) { return event.starts_with("hook:"); });
    EXPECT_EQ(frame, (std::vector<std::string>{"s:Start", "s:Update", "s:LateUpdate"}));
}

}  // namespace
}  // namespace tavo::test
