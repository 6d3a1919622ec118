// Destruction and absence: what handles read, when hooks run, and that serials never repeat.
#include "tests/core/core_fixture.hpp"

namespace tavo::test {
namespace {

// Destroys its target in Update and notes, in LateUpdate, whether the handle still reads.
class Watcher : public Behaviour<Watcher> {
  public:
    static constexpr std::string_view type_name = "Test.Watcher";
    static void describe(Describer<Watcher>&) {}
    Ref<GameObject> target;
    Ref<Tracer> target_component;
    // A one-shot switch: Update clears it before calling destroy, so the target is dereferenced
    // and destroyed in one frame only.
    bool destroy_now = false;
    std::vector<std::string> seen;
    void Update() override {
        if (destroy_now) {
            destroy_now = false;
            engine().destroy(*target);
            // Read inside the same Update as the destroy call, this tells a deferred destroy
            // ("update:present") from an immediate one ("update:absent").
            seen.push_back(std::string("update:") + (target ? "present" : "absent"));
        }
    }
    void LateUpdate() override {
        // Nothing is noted before Update has written its entry, and the list stops at three: the
        // Update of the destroying frame, its LateUpdate, and the LateUpdate of the frame after.
        // Further frames add nothing, so the test can compare the whole list.
        if (!seen.empty() && seen.size() < 3) {
            seen.push_back(std::string("late:") + (target ? "present" : "absent") +
                           (target_component ? "/present" : "/absent"));
        }
    }
};

// Notes the last frame it updated in.
class Counter : public Behaviour<Counter> {
  public:
    static constexpr std::string_view type_name = "Test.Counter";
    static void describe(Describer<Counter>&) {}
    void Update() override { last_frame = engine().time().frame_count; }
    void LateUpdate() override { late_frame = engine().time().frame_count; }
    std::uint64_t last_frame = 0;
    std::uint64_t late_frame = 0;
};

class Destroy : public CoreTest {
  protected:
    // create() needs an active scene. A fatal failure in here makes gtest skip the test body, so
    // the tests can rely on the scene being there.
    void SetUp() override { open_empty_scene(); }
    // Counts exact matches over the whole trace, which grows until a test clears it. Tests with
    // several cases therefore give each case its own object name.
    int count(const std::string& event) {
        return static_cast<int>(std::count(events().begin(), events().end(), event));
    }
};

TEST_F(Destroy, HandleReadsPresentUntilTheFrameEndsThenAbsentAndThrows) {
    Watcher& watcher = add<Watcher>(create("watcher"));
    GameObject& target = create("target");
    watcher.target = target;
    watcher.target_component = &add<Tracer>(target);
    watcher.destroy_now = true;
    // The destroy is requested in this frame's Update and carried out when the frame ends, so only
    // the second step's LateUpdate finds both handles absent.
    engine_.step();
    engine_.step();
    EXPECT_EQ(watcher.seen, (std::vector<std::string>{"update:present", "late:present/present",
                                                      "late:absent/absent"}));
    EXPECT_FALSE(watcher.target);
    EXPECT_EQ(watcher.target.get(), nullptr);
    // The two ways to read an absent handle differ: get() answers with null, while -> and * throw.
    // The void casts only discard the unused result.
    EXPECT_THROW((void)watcher.target->name(), MissingReference);
    EXPECT_THROW((void)*watcher.target_component, MissingReference);
    EXPECT_EQ(engine_.find_object("target"), nullptr);
}

// Runs the same checks for destroying a whole object and for destroying one component, where the
// object has to live on.
TEST_F(Destroy, ImmediateDestroyReadsAbsentAtOnceWithHooksRun) {
    struct Case {
        std::string name;
        bool whole_object;
    };
    for (const Case& c : {Case{"object", true}, Case{"component", false}}) {
        SCOPED_TRACE(c.name);
        GameObject& object = create(c.name);
        Tracer& tracer = add<Tracer>(object);
        Ref<GameObject> object_ref(object);
        Ref<Tracer> tracer_ref(tracer);
        // Drops what adding the tracer wrote, so the exact list below holds only the hooks run by
        // the destroy call.
        events().clear();
        if (c.whole_object) {
            engine_.destroy_immediate(object);
        } else {
            engine_.destroy_immediate(tracer);
        }
        EXPECT_FALSE(tracer_ref);
        // The object's handle is expected to read present only in the component case, where
        // whole_object is false.
        EXPECT_EQ(bool(object_ref), !c.whole_object);
        EXPECT_EQ(events(),
                  (std::vector<std::string>{c.name + ":OnDisable", c.name + ":OnDestroy"}));
        if (!c.whole_object) {
            // The object is looked at only in this case; in the other one the reference no longer
            // names a live object.
            EXPECT_EQ(object.get_component<Tracer>(), nullptr);
        }
        // A frame after the destroy shows that the tracer has left the update list and that its
        // OnDestroy does not run again at the frame's end.
        engine_.step();
        EXPECT_EQ(count(c.name + ":Update"), 0);
        EXPECT_EQ(count(c.name + ":OnDestroy"), 1);
    }
}

TEST_F(Destroy, DestroyingAParentTakesItsWholeSubtree) {
    GameObject& parent = create("parent");
    GameObject& child = create("child");
    GameObject& grandchild = create("grandchild");
    // Builds parent > child > grandchild, three levels deep, so that reaching only the direct
    // children would not be enough. The bystander stays outside the tree.
    child.set_parent(&parent);
    grandchild.set_parent(&child);
    GameObject& bystander = create("bystander");
    std::vector<Ref<Tracer>> tracers;
    // The order matters to the checks below: tracers 0 to 2 belong to the subtree and tracer 3 to
    // the bystander.
    for (GameObject* object : {&parent, &child, &grandchild, &bystander}) {
        tracers.emplace_back(&add<Tracer>(*object));
    }
    // Handles are taken while the objects live, because the plain references cannot be used once
    // the frame has ended.
    Ref<GameObject> child_ref(child), grandchild_ref(grandchild), bystander_ref(bystander);
    engine_.destroy(parent);
    engine_.step();
    EXPECT_FALSE(child_ref);
    EXPECT_FALSE(grandchild_ref);
    EXPECT_TRUE(bystander_ref);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(tracers[i]) << i;
    }
    EXPECT_TRUE(tracers[3]);
    for (std::string name : {"parent", "child", "grandchild"}) {
        EXPECT_EQ(count(name + ":OnDestroy"), 1) << name;
    }
    EXPECT_EQ(count("bystander:OnDestroy"), 0);
    EXPECT_EQ(engine_.find_object("grandchild"), nullptr);
}

// However a component goes, OnDisable and OnDestroy run exactly once each.
TEST_F(Destroy, DisableAndDestroyHooksRunOnce) {
    using Steps = std::function<void(Engine&, GameObject&, Tracer&)>;
    // Each case is a way of getting rid of the object or its tracer. The name also names the
    // object, and so becomes the prefix of its events.
    struct Case {
        std::string name;
        Steps steps;
    };
    const std::vector<Case> cases = {
        {"twice",
         [](Engine& e, GameObject& o, Tracer&) {
             // Both requests come before the frame ends, so the same object is asked for twice in
             // one round of deferred destroys.
             e.destroy(o);
             e.destroy(o);
         }},
        {"then-at-once",
         [](Engine& e, GameObject& o, Tracer&) {
             // The deferred request is still waiting when the immediate one does the work, so the
             // frame's end must not run the hooks again.
             e.destroy(o);
             e.destroy_immediate(o);
         }},
        {"at-once-twice",
         [](Engine& e, GameObject& o, Tracer&) {
             e.destroy_immediate(o);
             e.destroy_immediate(o);
         }},
        {"component-then-object",
         [](Engine& e, GameObject& o, Tracer& t) {
             // The tracer is due twice here, once by itself and once as part of its object.
             e.destroy(t);
             e.destroy(o);
         }},
        {"object-then-component-at-once",
         [](Engine& e, GameObject& o, Tracer& t) {
             e.destroy(o);
             e.destroy_immediate(t);
         }},
        {"deactivated-first",
         [](Engine& e, GameObject& o, Tracer&) {
             // Deactivating and destroying are both occasions for OnDisable; the count below
             // allows one run between them. The next case does the same through the component's
             // enabled flag.
             o.set_active(false);
             e.destroy(o);
         }},
        {"disabled-first",
         [](Engine& e, GameObject& o, Tracer& t) {
             t.set_enabled(false);
             e.destroy(o);
         }},
        {"parent-and-child",
         [](Engine& e, GameObject& o, Tracer&) {
             // The child is requested first and then reached again through its parent's subtree.
             e.destroy(o);
             e.destroy(*o.parent());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a parent, though only the last one uses it.
        GameObject& parent = create("parent-" + c.name);
        GameObject& object = create(c.name);
        object.set_parent(&parent);
        Tracer& tracer = add<Tracer>(object);
        c.steps(engine_, object, tracer);
        // Deferred destroys finish at the end of the first frame; the second gives any hook that
        // would repeat a chance to show.
        engine_.run_frames(2);
        EXPECT_EQ(count(c.name + ":OnDisable"), 1);
        EXPECT_EQ(count(c.name + ":OnDestroy"), 1);
    }
}

TEST_F(Destroy, SerialsAreNotReusedWhenASlotIs) {
    GameObject& first = create("first");
    Ref<GameObject> first_ref(first);
    // Copied out before the destroy, since first cannot be asked for its handle afterwards.
    const ObjectHandle first_handle = first.handle();
    engine_.destroy(first);
    engine_.step();
    GameObject& second = create("second");
    // The test proves something only if the slot is reused: with a different index, the old handle
    // would differ from the new one whatever the serials were.
    ASSERT_EQ(second.handle().index, first_handle.index) << "the freed slot is taken again";
    EXPECT_NE(second.handle().serial, first_handle.serial);
    EXPECT_FALSE(first_ref);
    EXPECT_TRUE(Ref<GameObject>(second));
    // Both handles have the same index here, so the serial alone must keep them from comparing
    // equal.
    EXPECT_FALSE(Ref<GameObject>(second) == first_ref);
}

// Many destroys make the engine pack its update lists; the survivors must keep updating and
// must still be removable one by one afterwards.
TEST_F(Destroy, SurvivorsOfManyDestroysKeepUpdating) {
    std::vector<Counter*> counters;
    for (int i = 0; i < 3000; ++i) {
        counters.push_back(&add<Counter>(create("counter")));
    }
    engine_.step();
    for (std::size_t i = 0; i < counters.size(); ++i) {
        // Destroys 2000 of the 3000 and keeps indexes 0, 3, 6 and so on up to 2997.
        if (i % 3 != 0) {
            engine_.destroy(counters[i]->game_object());
        }
    }
    engine_.step();
    std::vector<Ref<Counter>> survivors;
    // Only every third pointer is still valid after the step, so this loop must use the same
    // stride as the destroys above. Survivor k is counter 3k.
    for (std::size_t i = 0; i < counters.size(); i += 3) {
        survivors.emplace_back(counters[i]);
    }
    // Takes out every other survivor, 500 of the 1000, from the lists as the mass destroy left
    // them.
    for (std::size_t i = 0; i < survivors.size(); i += 2) {
        engine_.destroy(survivors[i]->game_object());
    }
    // The first frame ends with the removals, and the second updates what remains. With the steps
    // before it the last frame is number 5, so a counter skipped in it would still hold 4 or less.
    engine_.run_frames(2);
    const std::uint64_t now = engine_.time().frame_count;
    for (std::size_t i = 0; i < survivors.size(); ++i) {
        if (i % 2 == 0) {
            ASSERT_FALSE(survivors[i]) << i;
        } else {
            ASSERT_TRUE(survivors[i]) << i;
            ASSERT_EQ(survivors[i]->last_frame, now) << i;
            ASSERT_EQ(survivors[i]->late_frame, now) << i;
        }
    }
}

// Objects still standing when the engine goes get their closing hooks once, tasks included.
TEST_F(Destroy, EngineShutdownClosesWhatIsLeftOnce) {
    // Held outside the block so that the events can be read after the engine is gone. The
    // fixture's events() would read the trace of its own engine instead.
    auto trace = std::make_shared<Trace>();
    bool task_frame_gone = false;
    {
        // This engine registers no component types: its scene names none, and the components below
        // are added by their C++ type.
        Engine engine(options());
        engine.log().set_echo_to_stderr(false);
        engine.provide(trace);
        engine.register_scene("empty", Json::parse(R"({"objects": []})"));
        engine.load_scene("empty");
        engine.step();
        GameObject& root = engine.active_scene()->create_object("root");
        engine.active_scene()->create_object("child").set_parent(&root);
        root.find_child("child")->add_component<Tracer>();
        // Covers objects kept across scene loads as well as those owned by the scene, since
        // shutdown has to close both.
        engine.keep_across_scene_loads(engine.active_scene()->create_object("kept"));
        engine.find_object("kept")->add_component<Tracer>();
        struct Flag {
            // Lives in the coroutine's frame and reports when that frame is destroyed. The wait
            // below is never satisfied, so the coroutine cannot reach its end and the flag can be
            // set only by the task being dropped.
            bool& gone;
            ~Flag() { gone = true; }
        };
        // The bool comes in as a parameter, not a capture: the coroutine frame keeps its
        // parameters, while captures would stay in this lambda, which is destroyed before the
        // engine.
        auto waiting = [](bool& gone) -> Task {
            Flag flag{gone};
            co_await wait_until([] { return false; });
        };
        engine.find_object("kept")->add_component<Runner>()->start_task("wait",
                                                                        waiting(task_frame_gone));
        engine.step();
    }
    EXPECT_TRUE(task_frame_gone);
    for (std::string name : {"child", "kept"}) {
        for (std::string hook : {":OnDisable", ":OnDestroy"}) {
            EXPECT_EQ(std::count(trace->events.begin(), trace->events.end(), name + hook), 1)
                << name + hook;
        }
    }
}

TEST_F(Destroy, HandleFromAnEarlierEngineReadsAbsent) {
    Ref<GameObject> stale;
    {
        Engine earlier(options());
        earlier.log().set_echo_to_stderr(false);
        earlier.register_scene("empty", Json::parse(R"({"objects": []})"));
        earlier.load_scene("empty");
        earlier.step();
        // The handle is taken while its engine lives and outlasts it, as the engine ends with this
        // block.
        stale = earlier.active_scene()->create_object("gone");
    }
    // Gives the fixture's engine a live object that the old handle could be mistaken for.
    create("fresh");
    EXPECT_FALSE(stale);
    EXPECT_THROW((void)stale->name(), MissingReference);
}

}  // namespace
}  // namespace tavo::test
