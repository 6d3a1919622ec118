// Curves, what clips drive on an object tree, and how bad clips are refused.
#include "platform/anim/animation_clip.hpp"

#include <gtest/gtest.h>

#include "tests/anim/anim_fixture.hpp"

namespace tavo::testing {
namespace {

// Checks interpolation between keys and clamping outside them. On the keys 0, 10, 0 at times 0, 1,
// 2, linear at 1.5 is halfway down, so 5, and linear at -1 holds the first value, 0.
TEST(Curve, EachModeInterpolatesItsOwnWay) {
    struct Case {
        CurveMode mode;
        double time;
        float expected;
    };
    // The smooth value at 0.25 follows 3t² - 2t³ for flat ends: 0.1875 - 0.03125 = 0.15625, times
    // 10 is 1.5625. Linear would give 2.5 there, so this case tells the two modes apart, while 0.5
    // gives 5 in both.
    const std::vector<Case> cases = {
        {CurveMode::constant, 0.5, 0},     {CurveMode::constant, 1.0, 10},
        {CurveMode::linear, 0.25, 2.5},    {CurveMode::linear, 1.5, 5},
        {CurveMode::smooth, 0.25, 1.5625},  // flat at both ends: eased in
        {CurveMode::smooth, 0.5, 5},       {CurveMode::linear, -1, 0},
        {CurveMode::smooth, 3, 0},  // after the last key: its value
    };
    for (const Case& each : cases) {
        Curve curve;
        curve.mode = each.mode;
        curve.keys = {{0, 0}, {1, 10}, {2, 0}};
        // With two keys both are end keys, so the slope is flat on either side and the expected
        // values follow from the formula alone. The smooth case at time 3 keeps all three keys, as
        // it needs a last key to run past.
        if (each.mode == CurveMode::smooth && each.time <= 1) {
            curve.keys = {{0, 0}, {1, 10}};
        }
        EXPECT_NEAR(curve.evaluate(each.time), each.expected, 1e-4)
            << static_cast<int>(each.mode) << " at " << each.time;
    }
}

TEST(Curve, SmoothPassesThroughInnerKeysWithoutOvershootOnAMonotoneRun) {
    Curve curve;
    curve.mode = CurveMode::smooth;
    // Evenly rising keys should give equal slopes at 1 and 2, which puts the midpoint at exactly
    // 1.5. Unequal slopes would push it off the line.
    curve.keys = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    EXPECT_FLOAT_EQ(curve.evaluate(1), 1);
    EXPECT_FLOAT_EQ(curve.evaluate(2), 2);
    EXPECT_NEAR(curve.evaluate(1.5), 1.5, 1e-5);
}

class ClipOnTree : public AnimTest {};

TEST_F(ClipOnTree, DrivesTransformsRectanglesActivationAndComponentFields) {
    // Paths are relative to the object the clip is applied to, and a curve without a path drives
    // that object itself. A component field is reached by the registered name "Test.Receiver" or
    // by its last part, "Receiver". The last two curves aim at an object and a component that do
    // not exist, and must not stop the others from being applied.
    AnimationClip& all = clip("All", R"({"length": 1, "curves": [
        {"property": "position.x", "keys": [[0, 0], [1, 10]]},
        {"property": "rotation.z", "keys": [[0, 0], [1, 90]]},
        {"path": "Child", "property": "scale.y", "keys": [[0, 1], [1, 3]]},
        {"path": "Child", "property": "anchored_position.y", "keys": [[0, 0], [1, -20]]},
        {"path": "Child", "property": "size.x", "keys": [[0, 100], [1, 200]]},
        {"path": "Child/Leaf", "property": "active", "keys": [[0, 1], [0.5, 0]]},
        {"property": "Test.Receiver.alpha", "keys": [[0, 1], [1, 0]]},
        {"property": "Receiver.tint.a", "keys": [[0, 1], [1, 0.5]]},
        {"property": "Test.Receiver.offset.y", "keys": [[0, 0], [1, 4]]},
        {"path": "Missing", "property": "position.x", "keys": [[0, 5]]},
        {"property": "Test.Nobody.alpha", "keys": [[0, 5]]}
    ]})");
    GameObject& root = engine.active_scene()->create_object("Root");
    auto* fields = root.add_component<Receiver>();
    GameObject& child = engine.active_scene()->create_object("Child");
    child.set_parent(&root);
    GameObject& leaf = engine.active_scene()->create_object("Leaf");
    leaf.set_parent(&child);
    // Time 0.5 is halfway along the one second curves, so x is 5 of 10 and the width 150 between
    // 100 and 200. It is also exactly on the second "active" key, whose value 0 switches the leaf
    // off.
    all.apply(root, 0.5);
    EXPECT_FLOAT_EQ(root.transform.local_position.x, 5);
    EXPECT_FLOAT_EQ(root.transform.local_rotation.z, 45);
    EXPECT_FLOAT_EQ(child.transform.local_scale.y, 2);
    EXPECT_FLOAT_EQ(child.transform.local_scale.x, 1) << "other channels stay";
    EXPECT_FLOAT_EQ(child.rect.anchored_position.y, -10);
    EXPECT_FLOAT_EQ(child.rect.size_delta.x, 150);
    EXPECT_FALSE(leaf.active_self());
    EXPECT_FLOAT_EQ(fields->alpha, 0.5f);
    EXPECT_FLOAT_EQ(fields->tint.a, 0.75f);
    EXPECT_FLOAT_EQ(fields->tint.r, 1) << "other colour channels stay";
    EXPECT_FLOAT_EQ(fields->offset.y, 2);
    // Going back in time must still find the leaf although it is inactive now, or it could not be
    // switched on again.
    all.apply(root, 0.25);
    EXPECT_TRUE(leaf.active_self()) << "activation follows the curve back";
}

TEST_F(ClipOnTree, EventsCallTheMethodOnEveryComponentDeclaringItWithTheirArgument) {
    // Ping takes a string, so the number arguments are expected to arrive as the texts "0.5" and
    // "3". No component declares "Unheard"; it comes last so that its message is the last log
    // line.
    AnimationClip& events = clip("Events", R"({"events": [
        {"time": 0.2, "method": "Ping", "text": "hello"},
        {"time": 0.4, "method": "Ping", "float": 0.5},
        {"time": 0.6, "method": "Ping", "int": 3},
        {"time": 0.8, "method": "Tick"},
        {"time": 0.9, "method": "Unheard"}
    ]})");
    EXPECT_DOUBLE_EQ(events.length(), 0.9) << "without a length the last event ends it";
    GameObject& root = engine.active_scene()->create_object("Root");
    auto* first = root.add_component<Receiver>();
    // Two components of one type on the same object: both must hear an event, not just the first
    // one found.
    auto* second = root.add_component<Receiver>();
    events.fire_events(root, 0, 1);
    std::vector<std::string> expected = {"Ping(hello)", "Ping(0.5)", "Ping(3)", "Tick"};
    EXPECT_EQ(first->calls, expected);
    EXPECT_EQ(second->calls, expected);
    // Stops the test here on an empty log, since `back()` below needs an element.
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Unheard"), std::string::npos) << log.back();
    first->calls.clear();
    // The event at 0.2 lies on the excluded start and stays silent, the one at 0.4 on the included
    // end fires. Windows that follow each other therefore never fire a shared boundary twice.
    events.fire_events(root, 0.2, 0.4);
    EXPECT_EQ(first->calls, std::vector<std::string>{"Ping(0.5)"}) << "from excluded, to included";
}

// Each entry is valid JSON but a bad clip, and the error must hold both the clip's name and the
// given fragment.
TEST(ClipParse, BadClipsNameTheFieldThatIsWrong) {
    struct Case {
        const char* json;
        const char* message_holds;
    };
    // Indexes in the fragments count from zero: with two keys at time 0 the second is at fault,
    // hence 'keys'[1]. Equal times are refused, not just falling ones, and an event takes a single
    // argument, so "text" beside "int" fails.
    const std::vector<Case> cases = {
        {R"([])", "JSON object"},
        {R"({"length": -1})", "'length'"},
        {R"({"loop": 1})", "'loop'"},
        {R"({"speed": 1})", "unknown key 'speed'"},
        {R"({"curves": [{"property": "position.w", "keys": [[0, 1]]}]})", "curves[0]: 'property'"},
        {R"({"curves": [{"property": "size.z", "keys": [[0, 1]]}]})", "'property'"},
        {R"({"curves": [{"property": "alpha", "keys": [[0, 1]]}]})", "'property'"},
        {R"({"curves": [{"property": "position.x", "mode": "bouncy", "keys": [[0, 1]]}]})",
         "'mode'"},
        {R"({"curves": [{"property": "position.x", "keys": []}]})", "'keys'"},
        {R"({"curves": [{"property": "position.x", "keys": [[0, 1], [0, 2]]}]})",
         "'keys'[1]: times must increase"},
        {R"({"curves": [{"property": "position.x", "keys": [[0, "a"]]}]})", "'keys'[0]"},
        {R"({"events": [{"time": 1}]})", "events[0]: 'method' is missing"},
        {R"({"events": [{"time": 1, "method": "A", "text": "x", "int": 2}]})", "one of"},
        {R"({"events": [{"time": 1, "method": "A", "int": 2.5}]})", "'int'"},
        {R"({"events": [{"time": -1, "method": "A"}]})", "'time'"},
    };
    for (const Case& each : cases) {
        try {
            // Reaching the next line means the clip was accepted. That is recorded as a failure
            // without stopping the loop, so the remaining entries are still tried.
            AnimationClip::parse(Json::parse(each.json), "clips.Bad");
            ADD_FAILURE() << "read: " << each.json;
        } catch (const ClipError& failure) {
            std::string message = failure.what();
            EXPECT_NE(message.find("clips.Bad"), std::string::npos) << message;
            EXPECT_NE(message.find(each.message_holds), std::string::npos)
                << each.json << " -> " << message;
        }
    }
}

// The same check for controllers, which report through ClipError as well.
TEST(ControllerParse, BadControllersNameTheFieldThatIsWrong) {
    struct Case {
        const char* json;
        const char* message_holds;
    };
    // An entry is meant to be wrong in one place only: the transition to "C" carries an exit time
    // so that the missing target is what gets reported. The one from "any" has a valid target but
    // neither conditions nor an exit time, so nothing could ever trigger it.
    const std::vector<Case> cases = {
        {R"({"states": []})", "'states'"},
        {R"({"states": [{"name": "A"}, {"name": "A"}]})", "named twice"},
        {R"({"states": [{"name": "A", "clip": "Nope"}]})", "states[0]: 'clip'"},
        {R"({"states": [{"name": "A"}], "default": "B"})", "'default'"},
        {R"({"states": [{"name": "A"}], "parameters": {"p": 1}})", "'parameters': 'p'"},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "C",
             "exit_time": 1}]})",
         "transitions[0]: 'to'"},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A",
             "conditions": {"q": true}}]})",
         "no parameter named 'q'"},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "any", "to": "A"}]})",
         "'conditions' or an 'exit_time'"},
        {R"({"states": [{"name": "A", "speed": -1}]})", "'speed'"},
    };
    for (const Case& each : cases) {
        try {
            // The lookup finds no clip at all, which is what makes "Nope" fail. States that name
            // no clip are not affected by it.
            AnimatorController::parse(Json::parse(each.json), "controllers.Bad",
                                      [](const std::string&) { return nullptr; });
            ADD_FAILURE() << "read: " << each.json;
        } catch (const ClipError& failure) {
            std::string message = failure.what();
            EXPECT_NE(message.find("controllers.Bad"), std::string::npos) << message;
            EXPECT_NE(message.find(each.message_holds), std::string::npos)
                << each.json << " -> " << message;
        }
    }
}

}  // namespace
}  // namespace tavo::testing
