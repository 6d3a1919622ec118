// Frame tasks: stopping by name, lifetime bound to the component and its object, refusals.
#include "tests/core/core_fixture.hpp"

namespace tavo::test {
namespace {

// Counts one tick per frame until stopped.
Task tick_every_frame(int& ticks) {
    // Ends only from outside, when the engine stops resuming it. The counter is held by reference,
    // so it must outlive the last resume.
    for (;;) {
        // Counting before the wait makes start_task itself give tick 1, so n frames after the
        // start the count is n + 1.
        ++ticks;
        co_await next_frame();
    }
}

class Tasks : public CoreTest {
  protected:
    void SetUp() override { open_empty_scene(); }
};

TEST_F(Tasks, StopByNameLeavesTheOwnersOtherTasksRunning) {
    Runner& runner = add<Runner>(create("runner"));
    Runner& other = add<Runner>(create("other"));
    int stopped_ticks = 0, kept_ticks = 0, other_ticks = 0;
    runner.start_task("stopped", tick_every_frame(stopped_ticks));
    runner.start_task("kept", tick_every_frame(kept_ticks));
    other.start_task("stopped", tick_every_frame(other_ticks));  // same name, other owner
    engine_.run_frames(2);
    runner.stop_task("stopped");
    engine_.run_frames(3);
    // One tick at the start plus two frames gives 3; the tasks left alone go on for three more
    // frames, 1 + 2 + 3 = 6.
    EXPECT_EQ(stopped_ticks, 3);
    EXPECT_EQ(kept_ticks, 6);
    EXPECT_EQ(other_ticks, 6);
    EXPECT_FALSE(engine_.has_task(runner, "stopped"));
    EXPECT_TRUE(engine_.has_task(runner, "kept"));
    EXPECT_TRUE(engine_.has_task(other, "stopped"));
}

// Every way a task's owner goes away ends the task before its next resume.
TEST_F(Tasks, TaskEndsWithItsComponentOrObject) {
    struct Case {
        std::string name;
        std::function<void(Engine&, GameObject& holder, Runner&)> end;
        int ticks_after_frame_ends;  // a deferred destroy lets this frame's resume through
    };
    const std::vector<Case> cases = {
        {"destroy component", [](Engine& e, GameObject&, Runner& r) { e.destroy(r); }, 1},
        {"destroy object", [](Engine& e, GameObject& o, Runner&) { e.destroy(o); }, 1},
        {"destroy component at once",
         [](Engine& e, GameObject&, Runner& r) { e.destroy_immediate(r); }, 0},
        {"destroy object at once",
         [](Engine& e, GameObject& o, Runner&) { e.destroy_immediate(o); }, 0},
        {"deactivate object", [](Engine&, GameObject& o, Runner&) { o.set_active(false); }, 0},
        {"deactivate parent",
         [](Engine&, GameObject& o, Runner&) { o.parent()->set_active(false); }, 0},
        {"scene replaced", [](Engine& e, GameObject&, Runner&) { e.load_scene("empty"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& parent = create("parent-" + c.name);
        GameObject& holder = create("holder-" + c.name);
        holder.set_parent(&parent);
        Runner& runner = add<Runner>(holder);
        // The handle tells afterwards whether the component still exists; the plain reference
        // cannot, once the case has destroyed it.
        Ref<Runner> handle(runner);
        int ticks = 0;
        runner.start_task("tick", tick_every_frame(ticks));
        engine_.step();
        // One tick at the start and one in the step, so the task is waiting for its next resume
        // when its owner goes.
        ASSERT_EQ(ticks, 2);
        c.end(engine_, holder, runner);
        engine_.run_frames(3);
        EXPECT_EQ(ticks, 2 + c.ticks_after_frame_ends);
        // The references to runner, holder and parent may dangle here, so they are used again only
        // inside this branch, where the component is still alive.
        if (Runner* still = handle.get()) {
            EXPECT_FALSE(engine_.has_task(*still, "tick"));
            // Coming back does not revive a task.
            holder.set_active(true);
            parent.set_active(true);
            engine_.run_frames(2);
            EXPECT_EQ(ticks, 2);
        }
    }
}

TEST_F(Tasks, StartOnInactiveObjectIsRefusedWithOneLogLine) {
    struct Case {
        std::string name;
        // False switches off the parent instead, so the holder is inactive through its ancestor
        // alone.
        bool deactivate_self;
    };
    for (const Case& c : {Case{"inactive", true}, Case{"under-inactive-parent", false}}) {
        SCOPED_TRACE(c.name);
        // The checks below count log lines, so those of the previous round must go first.
        log_.clear();
        GameObject& parent = create("parent-" + c.name);
        GameObject& holder = create(c.name);
        holder.set_parent(&parent);
        // Added while the object is still active, which leaves the start of the task as the one
        // thing to be refused.
        Runner& runner = add<Runner>(holder);
        (c.deactivate_self ? holder : parent).set_active(false);
        int ticks = 0;
        runner.start_task("refused", tick_every_frame(ticks));
        engine_.run_frames(2);
        // Zero, not one: the body is not run even to its first wait.
        EXPECT_EQ(ticks, 0);
        EXPECT_FALSE(engine_.has_task(runner, "refused"));
        EXPECT_EQ(log_lines({"refused"}).size(), 1u) << ::testing::PrintToString(log_);
        EXPECT_EQ(log_lines({c.name}).size(), 1u);
    }
}

TEST_F(Tasks, TaskCanStopItself) {
    Runner& runner = add<Runner>(create("runner"));
    std::vector<std::string> steps;
    // A coroutine keeps its parameters but not the captures of its lambda, so the lambda captures
    // nothing and takes owner and steps as arguments.
    auto self_stopping = [](Runner& owner, std::vector<std::string>& steps) -> Task {
        steps.push_back("begin");
        co_await next_frame();
        steps.push_back("stopping");
        // The task is running while it is stopped, so the stop takes hold at the following wait
        // and not in the middle of the body.
        owner.stop_task("self");
        co_await next_frame();
        steps.push_back("after stop");  // never reached
    };
    int ticks = 0;
    runner.start_task("self", self_stopping(runner, steps));
    runner.start_task("neighbour", tick_every_frame(ticks));
    engine_.run_frames(4);
    EXPECT_EQ(steps, (std::vector<std::string>{"begin", "stopping"}));
    EXPECT_FALSE(engine_.has_task(runner, "self"));
    EXPECT_EQ(ticks, 5);
}

// A task that takes away its own owner runs on to its next wait and never past it.
TEST_F(Tasks, TaskEndingItsOwnOwnerStopsAtItsNextWait) {
    struct Case {
        std::string name;
        std::function<void(Engine&, Runner&)> end_owner;
    };
    const std::vector<Case> cases = {
        {"destroy own object", [](Engine& e, Runner& r) { e.destroy(r.game_object()); }},
        {"destroy own object at once",
         [](Engine& e, Runner& r) { e.destroy_immediate(r.game_object()); }},
        {"destroy own component at once", [](Engine& e, Runner& r) { e.destroy_immediate(r); }},
        {"deactivate own object", [](Engine&, Runner& r) { r.game_object().set_active(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runner& runner = add<Runner>(create(c.name));
        Ref<Runner> handle(runner);
        std::vector<std::string> steps;
        auto body = [](Engine& engine, Runner& owner, const Case& c,
                       std::vector<std::string>& steps) -> Task {
            co_await next_frame();
            // The owner may be gone after this call, so the lines below touch just steps, which
            // belongs to the test.
            c.end_owner(engine, owner);
            steps.push_back("ran on to the wait");
            co_await next_frame();
            steps.push_back("past the wait");
        };
        runner.start_task("own", body(engine_, runner, c, steps));
        // The first frame ends the owner; the other two would reveal a resume past the second
        // wait.
        engine_.run_frames(3);
        EXPECT_EQ(steps, std::vector<std::string>{"ran on to the wait"});
        if (handle) {
            EXPECT_FALSE(engine_.has_task(*handle, "own"));
        }
    }
}

TEST_F(Tasks, TaskStartedInsideATaskRunsAtOnceAndResumesNextFrame) {
    Runner& runner = add<Runner>(create("runner"));
    int ticks = 0;
    auto starter = [](Runner& owner, int& ticks) -> Task {
        co_await next_frame();
        owner.start_task("inner", tick_every_frame(ticks));
    };
    runner.start_task("outer", starter(runner, ticks));
    engine_.step();
    // The step resumes the outer task, whose start_task runs the inner one to its first wait. A
    // count of 2 would mean the inner task was resumed again in the frame it started in.
    EXPECT_EQ(ticks, 1);
    engine_.run_frames(2);
    // The outer task has finished by now, but the inner one belongs to the Runner and goes on: 1 +
    // 2 = 3.
    EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace tavo::test
