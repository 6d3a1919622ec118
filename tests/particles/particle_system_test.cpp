// Particle systems: repeatable, emitting by rate and bursts, moved and drawn.
#include <gtest/gtest.h>

#include "platform/particles/particle_system.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "platform/visuals/visual_types.hpp"

namespace tavo {
namespace {

// Checks a particle system loaded from scene JSON, with a camera looking at it on a 64x64 screen.
// Each test passes its settings to load(), which builds the scene, steps one frame and returns the
// component. From there time moves on either through engine frames, which follow the time scale,
// or through Clear and Simulate, which advance the system directly by a given number of seconds.
// Results are read from the live particles, the system's clock or the rendered pixels.
class Particles : public ::testing::Test {
  protected:
    Particles() : engine_(Engine::Options{}) {
        engine_.log().set_echo_to_stderr(false);
        register_visual_types(engine_.types());
        engine_.types().add<ParticleSystem>();
        engine_.screen.width = 64;
        engine_.screen.height = 64;
    }

    // The fields text is pasted in as a JSON object, so it needs its own braces. Every call
    // registers and loads a scene under the same name, so don't keep using a reference from an
    // earlier call.
    ParticleSystem& load(const std::string& fields) {
        engine_.register_scene("Scene", Json::parse(R"({"objects": [
            {"name": "Eye", "position": [0, 0, -10], "components": [{"type": "Camera",
              "fields": {"orthographicSize": 5}}]},
            {"name": "Sparks", "components": [{"type": "ParticleSystem", "fields": )" +
                                                    fields + "}]}]}"));
        EXPECT_TRUE(engine_.load_scene("Scene"));
        engine_.step();
        return *engine_.active_scene()->find("Sparks")->get_component<ParticleSystem>();
    }

    Engine engine_;
};

TEST_F(Particles, SameSeedSameParticles) {
    auto run = [&](int seed) {
        ParticleSystem& system = load(R"({"main": {"randomSeed": )" + std::to_string(seed) +
                                      R"(, "startSpeed": 2}, "emission": {"rateOverTime": 50},
            "noise": {"enabled": true, "strength": 0.5}})");
        engine_.run_frames(30);
        // Positions are copied out because the next run loads the scene again.
        std::vector<Vec3> positions;
        for (const auto& particle : system.particles()) {
            positions.push_back(particle.position);
        }
        return positions;
    };
    std::vector<Vec3> first = run(7);
    // Two empty lists would compare equal and make the repeat check below meaningless.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(run(7), first);
    // A different seed must give different positions; without this, a system that ignored its seed
    // would pass.
    EXPECT_NE(run(8), first);
}

TEST_F(Particles, EmitsByRateAndBurstsUpToTheLimit) {
    const struct {
        const char* fields;
        float seconds;
        // Particles alive at the end, not the total born. A one-second loop with a burst of 5 at
        // 0.5 fires at 0.5, 1.5 and 2.5 within three seconds, giving 15; without looping it fires
        // once, giving 5. At 10 per second and a lifetime of 0.5, only the last 5 are still alive.
        std::size_t expected;
    } cases[] = {
        {R"({"emission": {"rateOverTime": 10}})", 1.0f, 10},
        {R"({"emission": {"rateOverTime": 0, "bursts": [{"time": 0.5, "count": 30}]}})", 1.0f, 30},
        {R"({"main": {"duration": 1}, "emission": {"rateOverTime": 0,
            "bursts": [{"time": 0.5, "count": 5}]}})",
         3.0f, 15},
        {R"({"main": {"duration": 1, "loop": false}, "emission": {"rateOverTime": 0,
            "bursts": [{"time": 0.5, "count": 5}]}})",
         3.0f, 5},
        {R"({"main": {"maxParticles": 12}, "emission": {"rateOverTime": 100}})", 1.0f, 12},
        {R"({"main": {"startLifetime": 0.5}, "emission": {"rateOverTime": 10}})", 2.0f, 5},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.fields);
        ParticleSystem& system = load(each.fields);
        // load() has already stepped one frame, so anything born in it is dropped before counting.
        system.Clear();
        system.Simulate(each.seconds);
        // Emission in one long step: what was born within the lifetime is still alive.
        EXPECT_NEAR(static_cast<double>(system.particles().size()),
                    static_cast<double>(each.expected), 1.0);
    }
}

TEST_F(Particles, FreezesAtTimeScaleZeroAndRunsAtItsSimulationSpeed) {
    ParticleSystem& system =
        load(R"({"main": {"simulationSpeed": 2}, "emission": {"rateOverTime": 30}})");
    engine_.set_time_scale(0);
    float before = system.time();
    engine_.run_frames(10);
    // Compared exactly, since a time scale of zero must not add even a rounding error.
    EXPECT_EQ(system.time(), before);
    engine_.set_time_scale(1);
    engine_.run_frames(6);
    // Six frames at 60 per second are 0.1 seconds, doubled by the simulation speed to 0.2.
    EXPECT_NEAR(system.time() - before, 2 * 6 / 60.0f, 1e-4);
}

TEST_F(Particles, SizeOverLifetimeAndSeparateNoiseAxes) {
    ParticleSystem& system = load(R"({"main": {"startSize": 2, "startLifetime": 1, "startSpeed": 0},
        "sizeOverLifetime": {"enabled": true, "x": {"keys": [[0, 1], [1, 0]]}, "xMultiplier": 3},
        "noise": {"enabled": true, "separateAxes": true, "strengthX": 0, "strengthY": 0,
                  "strengthZ": 0}, "shape": {"enabled": false}})");
    system.Clear();
    // Half a second is shorter than the lifetime of 1, so no particle has died yet.
    system.Simulate(0.5f);
    ASSERT_FALSE(system.particles().empty());
    const auto& youngest = system.particles().back();
    // Start size 2 times multiplier 3 times a curve falling from 1 to 0. With a lifetime of 1, age
    // equals the fraction of life used: at age 0.25 the size is 4.5.
    EXPECT_NEAR(system.drawn_size(youngest), 2 * 3 * (1 - youngest.age), 1e-4);
    for (const auto& particle : system.particles()) {
        EXPECT_EQ(particle.position, (Vec3{0, 0, 0})) << "no speed and no noise: they stay put";
    }
}

TEST_F(Particles, AreDrawnWhereTheCameraSeesThem) {
    // Without speed or shape the particles stay at the object's origin, straight ahead of the
    // camera, and so land in the middle of the screen.
    load(R"({"main": {"startSpeed": 0, "startSize": 2}, "shape": {"enabled": false},
        "emission": {"rateOverTime": 60}})");
    engine_.run_frames(10);
    SceneRenderer renderer(engine_, false, 1);
    renderer.render_frame();
    const PixelImage& screen = renderer.screen();
    // Pixels are indexed as row times 64 plus column, and 0xff000000 is opaque black, the empty
    // background.
    EXPECT_NE(screen.pixels[32 * 64 + 32], 0xff000000u) << "the centre glows";
    EXPECT_EQ(screen.pixels[2 * 64 + 2], 0xff000000u) << "the corner stays dark";
}

}  // namespace
}  // namespace tavo
