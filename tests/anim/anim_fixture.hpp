/*
 * Gives animation tests a running engine with an empty scene, plus helpers that turn JSON into
 * clips, controllers and animated objects. The order matters: clips are made first, a controller
 * then binds to them by name, and `animated` puts that controller on a new object. Frames are then
 * run, and the effects are read from `receiver`, the object's transform or the captured `log`.
 */
#pragma once
// An engine at a chosen frame rate with one scene, and clips and controllers read from JSON.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/anim/animator.hpp"
#include "platform/core/engine.hpp"

namespace tavo::testing {

// Receives animation events and carries fields that curves drive.
class Receiver : public Behaviour<Receiver> {
  public:
    static constexpr std::string_view type_name = "Test.Receiver";
    static void describe(Describer<Receiver>& describer) {
        describer.TAVO_FIELD(alpha)
            .TAVO_FIELD(tint)
            .TAVO_FIELD(offset)
            .method("Ping", &Receiver::Ping)
            .method("Tick", &Receiver::Tick);
    }
    float alpha = 1;
    Color tint{1, 1, 1, 1};
    Vec2 offset;
    std::vector<std::string> calls;
    void Ping(const std::string& text) { calls.push_back("Ping(" + text + ")"); }
    void Tick() { calls.push_back("Tick"); }
};

class AnimTest : public ::testing::Test {
  protected:
    // The fixed step makes time exact: at the default 10 frames a second one frame is 0.1 s. The
    // step at the end runs before a test adds its objects, so it uses up none of their animation
    // time.
    explicit AnimTest(double fps = 10) : engine(Engine::Options{{}, fps, Clock::fixed_step}) {
        engine.log().set_echo_to_stderr(false);
        engine.log().add_sink([this](const std::string& line) { log.push_back(line); });
        engine.types().add<Animator>();
        engine.types().add<Receiver>();
        engine.register_scene("Test", Json::parse(R"({"objects": []})"));
        engine.load_scene("Test");
        engine.step();
    }

    // The vector holds pointers, so the returned reference survives later calls.
    AnimationClip& clip(const std::string& name, const std::string& json) {
        clips.push_back(AnimationClip::parse(Json::parse(json), name));
        clips.back()->set_name(name);
        return *clips.back();
    }

    AnimatorController& controller(const std::string& json) {
        controllers.push_back(AnimatorController::parse(
            Json::parse(json), "controller", [this](const std::string& name) -> AnimationClip* {
                // Clips are searched by name in the order they were made, so the first of two
                // equal names wins and a name not made yet gives null.
                for (const auto& each : clips) {
                    if (each->name() == name) {
                        return each.get();
                    }
                }
                return nullptr;
            }));
        return *controllers.back();
    }

    // An object with a Receiver and an Animator running the controller.
    Animator& animated(AnimatorController& with, const std::string& name = "Animated") {
        GameObject& object = engine.active_scene()->create_object(name);
        // Points at the newest animated object; a second call leaves the earlier receiver
        // unwatched.
        receiver = object.add_component<Receiver>();
        Animator* animator = object.add_component<Animator>();
        animator->controller = &with;
        return *animator;
    }

    void frames(int count) { engine.run_frames(static_cast<std::uint64_t>(count)); }

    Engine engine;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<AnimationClip>> clips;
    std::vector<std::unique_ptr<AnimatorController>> controllers;
    Receiver* receiver = nullptr;
};

}  // namespace tavo::testing
