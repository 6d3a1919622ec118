// The frame-rate readouts and the line follower.
#include <gtest/gtest.h>

#include "app/frame_rate_readouts.hpp"
#include "platform/core/engine.hpp"
#include "platform/visuals/visual_types.hpp"

namespace tavo {
namespace {

class Readouts : public ::testing::Test {
  protected:
    // The Line scene names its component types as text, so the types are registered here, before
    // any test can load it.
    Readouts() : engine_(options()) {
        engine_.log().set_echo_to_stderr(false);
        register_visual_types(engine_.types());
        engine_.types().add<FramesPerSecond>();
        engine_.types().add<FPSCounter>();
        engine_.types().add<LineRendererPositionUpdater>();
    }
    static Engine::Options options() {
        Engine::Options options;
        // Each frame advances 1/30 s, and the expected values in the tests below rest on that
        // rate.
        options.frames_per_second = 30;
        return options;
    }
    Engine engine_;
};

TEST_F(Readouts, FramesPerSecondShowsTheRateAndZeroWhenFrozen) {
    GameObject& object = engine_.persistent_scene().create_object("Readout");
    Text* label = object.add_component<Text>();
    FramesPerSecond* readout = object.add_component<FramesPerSecond>();
    readout->label = label;
    engine_.run_frames(16);
    EXPECT_EQ(label->text, "30.00");
    // The label holds 30.00 at this point, so the zero must come from refreshes made while time
    // stands still; a readout that stopped refreshing would keep the old text.
    engine_.set_time_scale(0);
    engine_.run_frames(16);
    EXPECT_EQ(label->text, "0.00");
}

TEST_F(Readouts, FpsCounterCountsFramesPerUpdate) {
    GameObject& object = engine_.persistent_scene().create_object("Counter");
    FPSCounter* counter = object.add_component<FPSCounter>();
    // A quarter second is 7.5 frames of 1/30 s, so the update falls on the 8th frame and shows 8 x
    // 4 = 32, not 30.
    engine_.run_frames(31);
    EXPECT_FLOAT_EQ(counter->fps, 32.0f) << "8 frames per quarter second, times 4";
    EXPECT_EQ(counter->shown(), "FPS: 32");
    EXPECT_FLOAT_EQ(counter->fontSize, 48);
}

TEST_F(Readouts, LineFollowsItsObjectsAndKeepsTheRest) {
    // Holder turns 90 degrees about z, so B's local (1, 0, 0) becomes (0, 1, 0) and lands at (10,
    // 1, 0) in the world. The line has three points but two objects to follow, so the third point
    // must stay as loaded.
    engine_.register_scene("Line", Json::parse(R"({"objects": [
        {"id": 1, "name": "A", "position": [1, 2, 0]},
        {"name": "Holder", "position": [10, 0, 0], "rotation": [0, 0, 90],
         "children": [{"id": 2, "name": "B", "position": [1, 0, 0]}]},
        {"name": "Line", "components": [
          {"type": "LineRenderer", "fields": {"positions": [[0, 0, 0], [0, 0, 0], [7, 7, 7]]}},
          {"type": "LineRendererPositionUpdater", "fields": {"Position": [{"$ref": 1}, {"$ref": 2}]}}]}]})"));
    ASSERT_TRUE(engine_.load_scene("Line"));
    engine_.run_frames(2);
    const auto& points =
        engine_.active_scene()->find("Line")->get_component<LineRenderer>()->positions;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], (Vec3{1, 2, 0}));
    EXPECT_NEAR(points[1].x, 10, 1e-5);
    EXPECT_NEAR(points[1].y, 1, 1e-5) << "the holder turns its child a quarter turn";
    EXPECT_EQ(points[2], (Vec3{7, 7, 7}));
}

}  // namespace
}  // namespace tavo
