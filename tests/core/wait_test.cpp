// Frame-task waits: when each kind resumes, under time scales, and how failures travel.
#include "tests/core/core_fixture.hpp"

namespace tavo::test {
namespace {

// Frame 1 has already run when the wait starts, so 0 cannot be mistaken for a frame in which it
// resumed.
constexpr std::uint64_t never = 0;

// Notes the frame in which the wait let go. The wait is passed in, so it is made at start time.
Task resume_after(Engine& engine, WaitAwaiter wait, std::uint64_t& resumed_in) {
    co_await wait;
    resumed_in = engine.time().frame_count;
}

struct WaitCase {
    std::string name;
    float time_scale;
    std::function<WaitAwaiter(Engine&, AsyncOperation&)> make_wait;
    // 0 means that the operation is not finished at all, because the test's loop begins with frame
    // 2.
    std::uint64_t finish_operation_after = 0;  // frame after which the operation finishes
    std::uint64_t expected_frame;              // `never` within the frames run
};

// GoogleTest finds this function by argument lookup and prints the name for a failing case instead
// of the bytes of the struct.
void PrintTo(const WaitCase& c, std::ostream* out) {
    *out << c.name;
}

class Waits : public CoreTest, public ::testing::WithParamInterface<WaitCase> {};

// At 30 frames a second the task starts after frame 1 (scaled and real time 1/30 s).
TEST_P(Waits, ResumeInTheExpectedFrame) {
    const WaitCase& c = GetParam();
    open_empty_scene();
    Runner& runner = add<Runner>(create("runner"));
    engine_.set_time_scale(c.time_scale);
    AsyncOperation operation;
    std::uint64_t resumed_in = never;
    runner.start_task("wait", resume_after(engine_, c.make_wait(engine_, operation), resumed_in));
    // start_task has already run the task up to its wait, so a wait that was ready at once would
    // have stored a frame number here.
    EXPECT_EQ(resumed_in, never) << "a wait never lets go at once";
    // The loop counter equals the engine's frame count, since frame 1 is over. Frame 20 is the
    // limit within which `never` is judged.
    for (std::uint64_t frame = 2; frame <= 20; ++frame) {
        engine_.step();
        // Finishing comes after the step, so an operation finished after frame 3 is first noticed
        // in frame 4.
        if (frame == c.finish_operation_after) {
            operation.finish();
        }
    }
    EXPECT_EQ(resumed_in, c.expected_frame);
}

// The seconds cases follow from 1/30 s a frame: 0.1 s takes three frames after frame 1, so 4. At
// half speed a frame adds 1/60 s, which takes six frames, so 7. At scale 0 scaled time stands
// still and the wait does not end, while real time still gives 4. Zero seconds still costs one
// frame.
INSTANTIATE_TEST_SUITE_P(
    Core, Waits,
    ::testing::Values(
        WaitCase{"next_frame", 1, [](Engine&, AsyncOperation&) { return next_frame(); }, 0, 2},
        WaitCase{"next_frame_frozen", 0, [](Engine&, AsyncOperation&) { return next_frame(); }, 0,
                 2},
        WaitCase{"scaled_seconds", 1, [](Engine&, AsyncOperation&) { return wait_seconds(0.1); }, 0,
                 4},
        WaitCase{"scaled_seconds_half_speed", 0.5f,
                 [](Engine&, AsyncOperation&) { return wait_seconds(0.1); }, 0, 7},
        WaitCase{"scaled_seconds_frozen", 0,
                 [](Engine&, AsyncOperation&) { return wait_seconds(0.1); }, 0, never},
        WaitCase{"scaled_zero_seconds", 1, [](Engine&, AsyncOperation&) { return wait_seconds(0); },
                 0, 2},
        WaitCase{"real_seconds_frozen", 0,
                 [](Engine&, AsyncOperation&) { return wait_real_seconds(0.1); }, 0, 4},
        WaitCase{"condition", 1,
                 [](Engine& engine, AsyncOperation&) {
                     return wait_until([&engine] { return engine.time().frame_count >= 5; });
                 },
                 0, 5},
        WaitCase{"condition_frozen", 0,
                 [](Engine& engine, AsyncOperation&) {
                     // The frame count goes on at time scale 0, so a frozen game reaches frame 5
                     // just as a running one does.
                     return wait_until([&engine] { return engine.time().frame_count >= 5; });
                 },
                 0, 5},
        WaitCase{"end_of_frame", 1, [](Engine&, AsyncOperation&) { return end_of_frame(); }, 0, 2},
        WaitCase{"operation", 1,
                 [](Engine&, AsyncOperation& operation) { return wait_for(operation); }, 3, 4},
        WaitCase{"operation_never_finished", 1,
                 [](Engine&, AsyncOperation& operation) { return wait_for(operation); }, 0, never}),
    [](const auto& info) { return info.param.name; });

// Awaited child tasks run inside their parent; their failure reaches the parent's co_await.
class ChildTasks : public CoreTest {
  protected:
    static Task child(std::vector<std::string>& steps, bool fail) {
        steps.push_back("child:begin");
        co_await next_frame();
        if (fail) {
            throw std::runtime_error("child broke");
        }
        steps.push_back("child:end");
    }
    static Task instant_child(std::vector<std::string>& steps) {
        steps.push_back("instant");
        // Without a co_await in the body, this co_return is what makes the function a coroutine.
        co_return;
    }
    // Frames are counted from the one the parent starts in.
    static Task parent(Engine& engine, std::vector<std::string>& steps, bool fail) {
        // Counting from the start keeps the expected steps equal for both cases, although the
        // second one starts at a later engine frame.
        const std::uint64_t start = engine.time().frame_count;
        // The captured references point to engine and to start in the coroutine's own frame, so
        // the lambda stays usable across the waits.
        auto at = [&] { return "@" + std::to_string(engine.time().frame_count - start); };
        co_await instant_child(steps);
        steps.push_back("parent:after-instant" + at());
        try {
            // The parent goes on in the frame in which the child ends, not one later: the child
            // waits once, so both outcomes are noted at @1.
            co_await child(steps, fail);
            steps.push_back("parent:after-child" + at());
        } catch (const std::exception& failure) {
            steps.push_back(std::string("parent:caught ") + failure.what() + at());
        }
        // C++ does not allow co_await inside a catch handler, so the wait that both outcomes share
        // stands after it.
        co_await next_frame();
        steps.push_back("parent:end" + at());
    }
};

TEST_F(ChildTasks, ChildRunsInsideParentAndItsFailureSurfacesAtTheAwait) {
    struct Case {
        bool fail;
        std::vector<std::string> expected;
    };
    open_empty_scene();
    for (const Case& c : {
             Case{false,
                  {"instant", "parent:after-instant@0", "child:begin", "child:end",
                   "parent:after-child@1", "parent:end@2"}},
             Case{true,
                  {"instant", "parent:after-instant@0", "child:begin",
                   "parent:caught child broke@1", "parent:end@2"}},
         }) {
        SCOPED_TRACE(c.fail ? "failing child" : "finishing child");
        Runner& runner = add<Runner>(create(c.fail ? "failing" : "finishing"));
        std::vector<std::string> steps;
        runner.start_task("parent", parent(engine_, steps, c.fail));
        // The parent needs two frames; the third shows that nothing more is added once it has
        // ended.
        engine_.run_frames(3);
        EXPECT_EQ(steps, c.expected);
        EXPECT_FALSE(engine_.has_task(runner, "parent"));
        EXPECT_TRUE(log_lines({"failed"}).empty()) << "a caught failure is not logged";
    }
}

// A task's own failure is logged with its name and its owner's type; the frame goes on.
TEST_F(ChildTasks, UncaughtFailureIsLoggedNotThrown) {
    enum class Where { before_first_wait, after_a_wait, in_its_condition };
    struct Case {
        std::string name;
        Where where;
    };
    for (const Case& c :
         {Case{"at-start", Where::before_first_wait}, Case{"in-frame", Where::after_a_wait},
          Case{"in-condition", Where::in_its_condition}}) {
        SCOPED_TRACE(c.name);
        log_.clear();
        open_empty_scene();
        Runner& runner = add<Runner>(create("runner-" + c.name));
        bool ran_past_failure = false;
        auto failing = [](Where where, bool& ran_past_failure) -> Task {
            // Without this wait the throw is reached during start_task itself; with it, the throw
            // comes while a frame is run.
            if (where == Where::after_a_wait) {
                co_await next_frame();
            }
            if (where == Where::in_its_condition) {
                // Here the exception comes from the condition and not from the body. It has to end
                // the task as well, so the line after the wait must not be reached.
                co_await wait_until([]() -> bool { throw std::runtime_error("task broke"); });
                ran_past_failure = true;
            } else {
                throw std::runtime_error("task broke");
            }
        };
        // The failure at the start happens inside this call, the one after a wait inside
        // run_frames below, so both calls are checked for exceptions.
        EXPECT_NO_THROW(runner.start_task(c.name, failing(c.where, ran_past_failure)));
        EXPECT_NO_THROW(engine_.run_frames(2));
        // Both texts must stand in the same line, and the log was cleared for this round, so one
        // match means one report.
        EXPECT_EQ(log_lines({"Task " + c.name, "task broke"}).size(), 1u)
            << ::testing::PrintToString(log_);
        EXPECT_FALSE(engine_.has_task(runner, c.name));
        EXPECT_FALSE(ran_past_failure);
    }
}

}  // namespace
}  // namespace tavo::test
