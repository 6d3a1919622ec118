// The animator on the engine's frames: states and transitions on bools, events once, scaled
// time, enabling, playing from a normalised time, clip lengths.
#include "platform/anim/animator.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/anim/anim_fixture.hpp"

namespace tavo::testing {
namespace {

// Walk: 1 s loop moving x from 0 to 10; Jump: 0.5 s once. Events at 0 and 0.5 on Walk.
class AnimatorTest : public AnimTest {
  protected:
    // The clips must exist before the controller is parsed, because it looks them up by name at
    // that moment. Jump gives no length, so its last key at 0.5 s sets it.
    AnimatorTest() {
        clip("Walk", R"({"length": 1, "loop": true,
            "curves": [{"property": "position.x", "keys": [[0, 0], [1, 10]]}],
            "events": [{"time": 0, "method": "Tick"}, {"time": 0.5, "method": "Ping", "text": "half"}]})");
        clip("Jump", R"({"curves": [{"property": "position.y", "keys": [[0, 0], [0.5, 4]]}]})");
        clip("Fall",
             R"({"length": 2, "curves": [{"property": "position.y", "keys": [[0, 4], [2, 0]]}]})");
        // Jump leaves on its exit time alone, while Fall needs its exit time and a cleared "jump"
        // together. Dead has no clip, which is allowed, and is reached from "any".
        main = &controller(R"({
            "states": [{"name": "Walk", "clip": "Walk"}, {"name": "Jump", "clip": "Jump"},
                       {"name": "Fall", "clip": "Fall", "speed": 2}, {"name": "Dead"}],
            "default": "Walk",
            "parameters": {"jump": false, "dead": false},
            "transitions": [
                {"from": "Walk", "to": "Jump", "conditions": {"jump": true}},
                {"from": "Jump", "to": "Fall", "exit_time": 1},
                {"from": "Fall", "to": "Walk", "exit_time": 1, "conditions": {"jump": false}},
                {"from": "any", "to": "Dead", "conditions": {"dead": true}}
            ]})");
    }
    AnimatorController* main = nullptr;
};

TEST_F(AnimatorTest, StartsInTheDefaultStateAndPosesOnScaledFrames) {
    Animator& animator = animated(*main);
    // The default state is in place before the first frame has run.
    EXPECT_EQ(animator.current_state(), "Walk");
    frames(3);  // 0.3 s at 10 frames a second
    EXPECT_NEAR(animator.game_object().transform.local_position.x, 3, 1e-4);
    // Thirteen frames make 1.3 s, which wraps to 0.3 s in the one second loop and gives x = 3
    // again. The normalised time is not wrapped: it counts finished loops too.
    frames(10);
    EXPECT_NEAR(animator.game_object().transform.local_position.x, 3, 1e-4) << "loops round";
    EXPECT_NEAR(animator.normalized_time(), 1.3, 1e-6);
}

TEST_F(AnimatorTest, MovesBetweenStatesOnBoolsExitTimesAndFromAnyState) {
    Animator& animator = animated(*main);
    frames(2);
    EXPECT_EQ(animator.current_state(), "Walk");
    animator.set_bool("jump", true);
    EXPECT_TRUE(animator.get_bool("jump"));
    // Setting the bool does not switch the state by itself; the transition is taken in the next
    // frame.
    frames(1);
    EXPECT_EQ(animator.current_state(), "Jump");
    // Four frames bring Jump to 0.4 s of its 0.5 s, short of exit time 1; the fifth reaches it.
    frames(4);
    EXPECT_EQ(animator.current_state(), "Jump") << "waits for its exit time";
    frames(1);
    EXPECT_EQ(animator.current_state(), "Fall");
    frames(10);  // Fall plays at speed 2: its 2 s take 1 s, then it waits for jump to clear
    EXPECT_EQ(animator.current_state(), "Fall");
    animator.set_bool("jump", false);
    frames(1);
    EXPECT_EQ(animator.current_state(), "Walk");
    animator.set_bool("dead", true);
    frames(1);
    EXPECT_EQ(animator.current_state(), "Dead");
    // "dead" is still true here, so the transition from any state still matches and must be
    // skipped while Dead is the current state.
    frames(3);
    EXPECT_EQ(animator.current_state(), "Dead") << "from any state does not re-enter itself";
}

TEST_F(AnimatorTest, FiresEachEventOnceAFrameAtATime) {
    animated(*main);
    frames(9);  // 0.0 .. 0.9 s: Tick at the start, Ping at 0.5
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"Tick", "Ping(half)"}));
    // The loop point at 1.0 s counts as time 0 of the next round, so Tick fires there, and Ping
    // follows at 1.5 s.
    frames(10);  // 0.9 .. 1.9 s: Tick where the second loop starts, Ping once more
    EXPECT_EQ(receiver->calls,
              (std::vector<std::string>{"Tick", "Ping(half)", "Tick", "Ping(half)"}));
}

class BigFrames : public AnimatorTest {};

// Calls `advance` directly to choose step sizes that the fixed frame rate would not give.
TEST_F(BigFrames, AFrameSteppingOverAnEventStillFiresItOnce) {
    Animator& animator = animated(*main);
    struct Step {
        double seconds;
        std::vector<std::string> calls;
    };
    // The times add up across the entries: the first four end at 1.1 s. The last goes from there
    // to 3.6 s, passing 1.5, 2.5 and 3.5 and the wraps at 2 and 3, yet each event is expected
    // once, in clip order.
    const std::vector<Step> steps = {
        {0.0, {"Tick"}},                // entering at 0 fires the event there
        {0.7, {"Ping(half)"}},          // over 0.5
        {0.2, {}},                      // 0.7 .. 0.9
        {0.2, {"Tick"}},                // over the wrap at 1.0
        {2.5, {"Tick", "Ping(half)"}},  // a frame longer than the clip: each event once
    };
    for (const Step& step : steps) {
        // Cleared so that a step is compared with its own calls alone.
        receiver->calls.clear();
        animator.advance(step.seconds);
        EXPECT_EQ(receiver->calls, step.calls) << "after " << step.seconds << " s";
    }
}

TEST_F(AnimatorTest, AStateThatDoesNotLoopFiresItsEventsOnlyOnce) {
    clip(
        "Once",
        R"({"length": 1, "events": [{"time": 0.5, "method": "Tick"}, {"time": 1, "method": "Ping", "text": "end"}]})");
    AnimatorController& once = controller(R"({"states": [{"name": "Once", "clip": "Once"}]})");
    Animator& animator = animated(once);
    // Three seconds on a one second clip: the event at the very end must fire, and neither may
    // repeat while the state stays past its end. The state time keeps running to 3.
    frames(30);
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"Tick", "Ping(end)"}));
    EXPECT_NEAR(animator.state_time(), 3, 1e-6);
    // Another 1.2 s covers both events again, which brings the total to four.
    animator.play("Once", 0);
    frames(12);
    EXPECT_EQ(receiver->calls.size(), 4u) << "playing again starts the events over";
}

TEST_F(AnimatorTest, FreezesAtTimeScaleZeroAndGoesOnAfter) {
    Animator& animator = animated(*main);
    frames(2);
    float x = animator.game_object().transform.local_position.x;
    std::size_t calls = receiver->calls.size();
    // Frames still run at scale zero, but they add no animation time, so neither the pose nor the
    // event count may change.
    engine.set_time_scale(0);
    frames(20);
    EXPECT_FLOAT_EQ(animator.game_object().transform.local_position.x, x);
    EXPECT_EQ(receiver->calls.size(), calls);
    // Two frames of 0.1 s at half speed add 0.1 s, which moves x by 1.
    engine.set_time_scale(0.5);
    frames(2);
    EXPECT_NEAR(animator.game_object().transform.local_position.x, x + 1, 1e-4);
}

TEST_F(AnimatorTest, DisabledFreezesAndEnabledGoesOnFromThere) {
    Animator& animator = animated(*main);
    frames(3);
    animator.set_enabled(false);
    frames(5);
    EXPECT_NEAR(animator.state_time(), 0.3, 1e-6);
    // The five disabled frames are not made up for: one more frame goes from 0.3 to 0.4 s.
    animator.set_enabled(true);
    frames(1);
    EXPECT_NEAR(animator.state_time(), 0.4, 1e-6);
    animator.game_object().set_active(false);
    frames(5);
    EXPECT_NEAR(animator.state_time(), 0.4, 1e-6) << "an inactive object holds still too";
}

TEST_F(AnimatorTest, PlaysAStateFromANormalisedTime) {
    Animator& animator = animated(*main);
    frames(1);
    // Drops the Tick that Walk fired on entering, so the later check sees only the one from
    // playing it again.
    receiver->calls.clear();
    // The start is a share of the clip's length: 0.5 of Fall's 2 s is 1 s. One frame at speed 2
    // adds 0.2 s, and at 1.2 s the fall from 4 to 0 has reached 1.6.
    animator.play("Fall", 0.5);
    EXPECT_EQ(animator.current_state(), "Fall");
    EXPECT_NEAR(animator.state_time(), 1, 1e-9);
    frames(1);
    EXPECT_NEAR(animator.game_object().transform.local_position.y, 1.6, 1e-4)
        << "speed 2 from 1 s: 1.2 s";
    animator.play("Walk", 0);
    frames(1);
    EXPECT_EQ(receiver->calls, std::vector<std::string>{"Tick"}) << "the start's event fires";
    // An unknown state name leaves the current state playing and is logged in quotes.
    animator.play("Flying");
    EXPECT_EQ(animator.current_state(), "Walk");
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("'Flying'") != std::string::npos;
    }));
}

TEST_F(AnimatorTest, ReportsTheControllersClipsWithTheirLengths) {
    Animator& animator = animated(*main);
    std::vector<std::pair<std::string, double>> lengths;
    for (const Ref<AnimationClip>& each : animator.clips()) {
        lengths.emplace_back(each->name(), each->length());
    }
    // Clips come in the order of the states. Dead has no clip and adds no entry.
    EXPECT_EQ(lengths, (std::vector<std::pair<std::string, double>>{
                           {"Walk", 1}, {"Jump", 0.5}, {"Fall", 2}}));
}

TEST_F(AnimatorTest, UnknownBoolsAndAMissingControllerAreLoggedNotFatal) {
    Animator& animator = animated(*main);
    // Setting and then reading the unknown bool may log just one line between them, as the count
    // below requires.
    animator.set_bool("fly", true);
    EXPECT_FALSE(animator.get_bool("fly"));
    GameObject& bare = engine.active_scene()->create_object("Bare");
    Animator* empty = bare.add_component<Animator>();
    // The object has no controller, so `set_bool` and `play` log one line each. The two frames
    // that follow must add none, or the count would go past two.
    empty->set_bool("jump", true);
    empty->play("Walk");
    frames(2);
    EXPECT_TRUE(empty->clips().empty());
    EXPECT_EQ(empty->current_state(), "");
    std::size_t about_fly = 0, about_bare = 0;
    for (const std::string& line : log) {
        about_fly += line.find("'fly'") != std::string::npos;
        about_bare += line.find("Bare has no controller") != std::string::npos;
    }
    EXPECT_EQ(about_fly, 1u);
    EXPECT_EQ(about_bare, 2u);
}

// Update sees the pose of the last frame, LateUpdate the pose of this one.
class PoseWatcher : public Behaviour<PoseWatcher> {
  public:
    static constexpr std::string_view type_name = "Test.PoseWatcher";
    std::vector<float> in_update, in_late_update;
    // Both methods record x in the same frame, so the two lists show on which side of them the
    // animator moved the object.
    void Update() override { in_update.push_back(game_object().transform.local_position.x); }
    void LateUpdate() override {
        in_late_update.push_back(game_object().transform.local_position.x);
    }
};

TEST_F(AnimatorTest, AdvancesAfterUpdateAndBeforeLateUpdate) {
    Animator& animator = animated(*main);
    auto* watcher = animator.game_object().add_component<PoseWatcher>();
    frames(3);
    ASSERT_EQ(watcher->in_update.size(), 3u);
    ASSERT_EQ(watcher->in_late_update.size(), 3u);
    // Starts at 1 because the first Update has no earlier frame to compare with. Three frames stay
    // inside Walk's first loop, so x only rises and the greater-than check holds.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_FLOAT_EQ(watcher->in_update[i], watcher->in_late_update[i - 1]);
        EXPECT_GT(watcher->in_late_update[i], watcher->in_update[i]);
    }
}

class Destroyer : public Behaviour<Destroyer> {
  public:
    static constexpr std::string_view type_name = "Test.Destroyer";
    static void describe(Describer<Destroyer>& describer) {
        describer.method("Tick", &Destroyer::Tick);
    }
    // Destroys the object at once, while its animator is still in the middle of firing the event.
    void Tick() { engine().destroy_immediate(game_object()); }
};

TEST_F(AnimatorTest, AnEventThatDestroysItsAnimatorEndsTheFrameCleanly) {
    Animator& animator = animated(*main);
    // This handle is what can be checked afterwards; `animator` and `receiver` refer to destroyed
    // components once the frames have run.
    Ref<GameObject> object(animator.game_object());
    animator.game_object().add_component<Destroyer>();
    // Walk's event at time 0 fires in the first frame and destroys the object, and the other two
    // frames must run without it.
    frames(3);
    EXPECT_FALSE(object);
}

}  // namespace
}  // namespace tavo::testing
