// The order of one frame, as a trace of hooks, tasks and frame stages.
#include "tests/core/core_fixture.hpp"

namespace tavo::test {
namespace {

// Starts a task in Start that waits one frame, then for the end of that frame.
class Starter : public Behaviour<Starter> {
  public:
    static constexpr std::string_view type_name = "Test.Starter";
    static void describe(Describer<Starter>&) {}
    // The task runs up to its first co_await inside this call, which is why "task:begin" comes
    // before the Start of the next object.
    void Start() override { start_task("run", run()); }
    Task run() {
        trace_of(engine()).add("task:begin");
        // Resumes in the following frame, after the Updates and before the animate stage.
        co_await next_frame();
        trace_of(engine()).add("task:next-frame");
        // Resumes in the same frame, after render and before the end_of_frame hooks.
        co_await end_of_frame();
        trace_of(engine()).add("task:end-of-frame");
    }
};

// Destroys its target in the Update of one frame.
class Destroyer : public Behaviour<Destroyer> {
  public:
    static constexpr std::string_view type_name = "Test.Destroyer";
    static void describe(Describer<Destroyer>& d) { d.TAVO_FIELD(target).TAVO_FIELD(frame); }
    Ref<GameObject> target;
    int frame = 0;
    void Update() override {
        // The first step of an engine is frame 1, so the default of 0 matches no frame and leaves
        // the component idle.
        if (engine().time().frame_count == static_cast<std::uint64_t>(frame)) {
            // Noted before the call, so the trace shows where in the Updates the request fell.
            trace_of(engine()).add("destroy:" + target->name());
            engine().destroy(*target);
        }
    }
};

// Adds a traced object from its Update in one frame.
class Spawner : public Behaviour<Spawner> {
  public:
    static constexpr std::string_view type_name = "Test.Spawner";
    static void describe(Describer<Spawner>& d) { d.TAVO_FIELD(frame); }
    int frame = 0;
    void Update() override {
        if (engine().time().frame_count == static_cast<std::uint64_t>(frame)) {
            // Adds to the scene while the Updates are running. Awake and OnEnable run within this
            // call; Start and Update wait for the next frame.
            engine().active_scene()->create_object("late").add_component<Tracer>();
        }
    }
};

// Throws from the hook named in its field, every time that hook runs.
class Faulty : public Behaviour<Faulty> {
  public:
    static constexpr std::string_view type_name = "Test.Faulty";
    static void describe(Describer<Faulty>& d) { d.TAVO_FIELD(hook); }
    // Must match a hook's name exactly; left empty, nothing throws.
    std::string hook;
    void Awake() override { fail_in("Awake"); }
    void OnEnable() override { fail_in("OnEnable"); }
    void Start() override { fail_in("Start"); }
    void Update() override { fail_in("Update"); }
    void LateUpdate() override { fail_in("LateUpdate"); }
    void OnDisable() override { fail_in("OnDisable"); }
    void OnDestroy() override { fail_in("OnDestroy"); }
    void fail_in(const char* name) {
        if (hook == name) {
            // The text ends up in the log, where the test looks for it, as in "broken Update".
            throw std::runtime_error(std::string("broken ") + name);
        }
    }
};

class FrameOrder : public CoreTest {
  protected:
    // Registers the types that the scenes name in their JSON, then adds one tracing hook per
    // stage. The base class has already built the engine and its trace by now.
    FrameOrder() {
        engine_.types().add<Starter>();
        engine_.types().add<Destroyer>();
        engine_.types().add<Spawner>();
        engine_.types().add<Faulty>();
        for (auto [stage, stage_name] :
             {std::pair{FrameStage::animate, "animate"}, std::pair{FrameStage::render, "render"},
              std::pair{FrameStage::end_of_frame, "end_of_frame"}}) {
            // A plain copy, because capturing a structured binding in a lambda is not accepted by
            // every compiler. It points at a string literal, so it stays valid after the loop.
            const char* name = stage_name;
            engine_.add_frame_hook(
                stage, [this, name] { events().push_back(std::string("hook:") + name); });
        }
    }

    // Runs one frame and returns a copy of what it traced. Clearing first also drops whatever was
    // written between frames, such as the Awake of an object just created.
    std::vector<std::string> next_frame() {
        events().clear();
        engine_.step();
        return events();
    }
};

TEST_F(FrameOrder, HooksTasksStagesAndDestroysFollowTheDocumentedOrder) {
    // The reference to id 2 points forward, at an object listed after the one that holds it. Frame
    // 2 puts the destroy in the second step.
    engine_.register_scene("order", Json::parse(R"({"objects": [
        {"name": "a", "components": [
            {"type": "Test.Tracer"}, {"type": "Test.Starter"},
            {"type": "Test.Destroyer", "fields": {"target": {"$ref": 2}, "frame": 2}}]},
        {"id": 2, "name": "b", "components": [{"type": "Test.Tracer"}]}]})"));
    ASSERT_TRUE(engine_.load_scene("order"));
    // Posted before any frame has run, so the message has to wait until the object it names is
    // awake; it still arrives before Start.
    engine_.post_message({"a", "Ping", "x"});

    // Awake and OnEnable go object by object, so a has both before b wakes. Both objects have
    // started before the first Update.
    EXPECT_EQ(next_frame(), (std::vector<std::string>{
                                "a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable",  // activation
                                "a:Ping(x)",                                       // messages
                                "a:Start", "task:begin", "b:Start",                // first frame
                                "a:Update", "b:Update",                            //
                                "hook:animate", "a:LateUpdate", "b:LateUpdate",    //
                                "hook:render", "hook:end_of_frame"}));
    // Although a destroys b before b's turn, b still gets its Update and LateUpdate; its closing
    // hooks come after the last stage.
    EXPECT_EQ(next_frame(), (std::vector<std::string>{
                                "a:Update", "destroy:b", "b:Update",  // destroyed, still whole
                                "task:next-frame",                    //
                                "hook:animate", "a:LateUpdate", "b:LateUpdate", "hook:render",
                                "task:end-of-frame", "hook:end_of_frame",  //
                                "b:OnDisable", "b:OnDestroy"}));           // deferred destroy
    // Neither b nor the finished task leaves anything in the third frame.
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
    // This is frame 1; the spawner waits for frame 2, which is the first one traced below.
    engine_.step();
    GameObject& r = create("r");
    r.set_active(false);  // made before s, woken after it
    add<Tracer>(r);
    add<Tracer>(create("s"));
    r.set_active(true);  // r and s start with the next frame

    // Leaves out LateUpdate and the stage hooks, so the lists show just waking, starting and
    // updating. The argument is a copy because the filter erases from it.
    auto without_late_updates = [](std::vector<std::string> events) {
        std::erase_if(events, [](const std::string& event) {
            return event.ends_with(":LateUpdate") || event.starts_with("hook:");
        });
        return events;
    };
    // Start follows the order of waking, s before r, while Update follows the order of creation, r
    // before s. The spawned object wakes between p1 and p2, but has no Start or Update yet.
    EXPECT_EQ(without_late_updates(next_frame()),
              (std::vector<std::string>{"s:Start", "r:Start", "p:Update", "p1:Update", "late:Awake",
                                        "late:OnEnable", "p2:Update", "q:Update", "r:Update",
                                        "s:Update"}));
    // The spawned object starts ahead of every Update in the frame, yet updates last, as it was
    // created last.
    EXPECT_EQ(without_late_updates(next_frame()),
              (std::vector<std::string>{"late:Start", "p:Update", "p1:Update", "p2:Update",
                                        "q:Update", "r:Update", "s:Update", "late:Update"}));
}

TEST_F(FrameOrder, DisabledComponentStartsOnlyOnceEnabledAndSkipsUpdatesUntilThen) {
    engine_.register_scene("one", Json::parse(R"({"objects": [
        {"name": "s", "components": [{"type": "Test.Tracer", "enabled": false}]}]})"));
    ASSERT_TRUE(engine_.load_scene("one"));
    auto frame = next_frame();
    // Being disabled does not hold back Awake, which needs only the active object; Start and
    // Update are held back.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "s:Awake"), 1);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "s:Start"), 0);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "s:Update"), 0);

    // Any hook that enabling runs at once is written before next_frame clears the trace, so the
    // list below holds only what the frame itself ran.
    engine_.find_object("s")->get_component<Tracer>()->set_enabled(true);
    frame = next_frame();
    std::erase_if(frame, [](const std::string& event) { return event.starts_with("hook:"); });
    EXPECT_EQ(frame, (std::vector<std::string>{"s:Start", "s:Update", "s:LateUpdate"}));
}

// A hook that throws is logged as "<Type>.<hook> failed: ..."; its neighbours and the rest of
// the frame run on, and the faulty component still gets its later hooks.
TEST_F(FrameOrder, ThrowingHookIsLoggedAndTheFrameGoesOn) {
    for (std::string hook :
         {"Awake", "OnEnable", "Start", "Update", "LateUpdate", "OnDisable", "OnDestroy"}) {
        SCOPED_TRACE(hook);
        // Each round counts its own log lines, so those of the round before must go.
        log_.clear();
        // The hook serves as the scene's name and is spliced between two raw strings: for Start
        // the field reads {"hook": "Start"}.
        engine_.register_scene(hook, Json::parse(R"({"objects": [
            {"name": "before", "components": [{"type": "Test.Tracer"}]},
            {"name": "faulty", "components": [{"type": "Test.Faulty", "fields": {"hook": ")" +
                                                 hook + R"("}}, {"type": "Test.Tracer"}]},
            {"name": "after", "components": [{"type": "Test.Tracer"}]}]})"));
        // Each round's scene reuses the same three object names, so objects of the previous scene
        // that still updated would raise the counts below to 2.
        ASSERT_TRUE(engine_.load_scene(hook));
        auto frame = next_frame();
        // The entries for "faulty" come from the Tracer next to the throwing component, so they
        // show that a component on the same object is not cut off either.
        for (std::string name : {"before", "faulty", "after"}) {
            for (std::string each : {":Awake", ":OnEnable", ":Start", ":Update", ":LateUpdate"}) {
                EXPECT_EQ(std::count(frame.begin(), frame.end(), name + each), 1) << name + each;
            }
        }
        EXPECT_EQ(frame.back(), "hook:end_of_frame");
        // Destroying the object gives OnDisable and OnDestroy their turn to throw, within the next
        // frame.
        engine_.destroy(*engine_.find_object("faulty"));
        frame = next_frame();
        EXPECT_EQ(std::count(frame.begin(), frame.end(), "faulty:OnDestroy"), 1);
        // A destroyed object still updates in its last frame, so a throwing Update is logged in
        // both frames, while a throwing Start is logged once.
        const std::size_t runs = hook == "Update" || hook == "LateUpdate" ? 2 : 1;  // both frames
        EXPECT_EQ(log_lines({"Faulty." + hook + " failed: broken " + hook}).size(), runs)
            << ::testing::PrintToString(log_);
    }
}

TEST_F(FrameOrder, ThrowingFrameStageIsLoggedAndLaterStagesRun) {
    // Added after the fixture's own animate hook, which therefore still traces before this one
    // throws.
    engine_.add_frame_hook(FrameStage::animate, [] { throw std::runtime_error("stage broke"); });
    open_empty_scene();
    auto frame = next_frame();
    EXPECT_EQ(frame,
              (std::vector<std::string>{"hook:animate", "hook:render", "hook:end_of_frame"}));
    // One line comes from the frame inside open_empty_scene and one from next_frame.
    EXPECT_EQ(log_lines({"stage broke"}).size(), 2u) << "once per frame run";
}

// Start runs once, in the first frame the component is active and enabled, however it got there.
TEST_F(FrameOrder, StartRunsOnceInTheFirstActiveFrame) {
    // The two actions run before the first and the second frame. The count is 0 or 1, and the
    // second frame is expected to make up the difference to one Start in all.
    struct Case {
        std::string name;
        std::function<void(GameObject&, Tracer&)> before_first_frame;
        std::function<void(GameObject&, Tracer&)> after_first_frame;
        int starts_in_first_frame;
    };
    const std::vector<Case> cases = {
        {"plain", [](GameObject&, Tracer&) {}, [](GameObject&, Tracer&) {}, 1},
        {"deactivated-then-back", [](GameObject& o, Tracer&) { o.set_active(false); },
         [](GameObject& o, Tracer&) { o.set_active(true); }, 0},
        {"disabled-then-back", [](GameObject&, Tracer& t) { t.set_enabled(false); },
         [](GameObject&, Tracer& t) { t.set_enabled(true); }, 0},
        {"off-and-on-again",
         [](GameObject& o, Tracer&) {
             // Switching off and on within one gap between frames must neither lose the pending
             // Start nor, after the first frame, cause another.
             o.set_active(false);
             o.set_active(true);
         },
         [](GameObject& o, Tracer&) {
             o.set_active(false);
             o.set_active(true);
         },
         1},
    };
    // Objects of earlier cases stay in this scene and keep tracing, so the checks go by each
    // case's own name.
    open_empty_scene();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& object = create(c.name);
        Tracer& tracer = add<Tracer>(object);
        c.before_first_frame(object, tracer);
        auto frame = next_frame();
        EXPECT_EQ(std::count(frame.begin(), frame.end(), c.name + ":Start"),
                  c.starts_in_first_frame);
        c.after_first_frame(object, tracer);
        frame = next_frame();
        // A case that started in the first frame expects 1 - 1 = 0 here, and one held back expects
        // 1 - 0 = 1.
        EXPECT_EQ(std::count(frame.begin(), frame.end(), c.name + ":Start"),
                  1 - c.starts_in_first_frame);
        // By the second frame every case is active and enabled again, so each gets exactly one
        // Update, including those that have only just started.
        EXPECT_EQ(std::count(frame.begin(), frame.end(), c.name + ":Update"), 1);
        // A third frame is needed for the cases that started in the second, to show that they do
        // not start again.
        frame = next_frame();
        EXPECT_EQ(std::count(frame.begin(), frame.end(), c.name + ":Start"), 0);
    }
}

}  // namespace
}  // namespace tavo::test
