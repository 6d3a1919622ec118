// What beat detection and the synchronizers cost in a frame, next to drawing that frame: a
// 720x1280 scene of three particle systems, with and without one synchronizer of each kind,
// the spectrum crossing the threshold every frame (a beat and a new move each frame, the worst
// case).
#include <benchmark/benchmark.h>

#include <memory>

#include "audiosync/image_fill.hpp"
#include "audiosync/spectrolizer.hpp"
#include "audiosync/synchronize_color.hpp"
#include "audiosync/synchronizers.hpp"
#include "platform/particles/particle_system.hpp"
#include "platform/visuals/camera.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/world_renderers.hpp"

namespace tavo {
namespace {

class World {
  public:
    // The flag is the only difference between the two worlds, so the gap between their frame times
    // is the cost of the synchronizers and the components they drive.
    explicit World(bool with_synchronizers) : engine_(options()) {
        engine_.log().set_echo_to_stderr(false);
        engine_.screen.width = 720;
        engine_.screen.height = 1280;
        Scene& scene = engine_.persistent_scene();
        GameObject& eye = scene.create_object("Eye");
        eye.transform.local_position = {0, 0, -10};
        eye.add_component<Camera>();
        material_ = std::make_unique<Material>();
        material_->material.kind = render::MaterialKind::Additive;
        material_->material.set_colour("_TintColor", {1, 1, 1, 1});
        for (int i = 0; i < 3; ++i) {
            GameObject& sparks = scene.create_object("Sparks" + std::to_string(i));
            // The systems stand side by side at x = -2, 0 and 2.
            sparks.transform.local_position = {static_cast<float>(i - 1) * 2, 0, 0};
            auto* particles = sparks.add_component<ParticleSystem>();
            particles->emission.rateOverTime = 100;
            particles->main.startLifetime = 3;
            particles->main.startSpeed = 1;
            // Noise and size over lifetime are on in both worlds, so their own cost is not counted
            // as the synchronizers'.
            particles->noise.enabled = true;
            particles->sizeOverLifetime.enabled = true;
            particles->renderer.material = material_.get();
            systems_.push_back(particles);
        }
        // Comes after the loop because add_synchronizers reads all three entries of systems_.
        if (with_synchronizers) {
            add_synchronizers(scene);
        }
        renderer_ = std::make_unique<SceneRenderer>(engine_, false);
        // At 30 frames per second, 90 frames are 3 seconds, one full particle lifetime. By then
        // particles die as fast as they are born, at about 100 * 3 = 300 per system, and timing
        // starts from a steady load.
        for (int i = 0; i < 90; ++i) {
            frame();  // fill the systems
        }
    }

    void frame() {
        // The two values must stay on either side of the beat threshold, since a constant value
        // would cross it no more than once. The value is set before the step so that the same
        // frame reacts to it.
        Spectrolizer::spectrumValue(loud_ ? 12.0f : 8.0f);
        loud_ = !loud_;
        engine_.step();
    }
    SceneRenderer& renderer() { return *renderer_; }

  private:
    // Static because it runs in the constructor's initialiser list, before the other members
    // exist.
    static Engine::Options options() {
        Engine::Options options;
        options.frames_per_second = 30;
        return options;
    }

    void add_synchronizers(Scene& scene) {
        GameObject& ui = scene.create_object("Ui");
        ui.add_component<Image>();
        ui.add_component<Text>();
        ui.add_component<UIGradient>();
        ui.add_component<UIToneEffect>();
        // The default of 0 equals RestAmount and would leave the move no distance to cover. The
        // beat values set below are there for the same reason.
        ui.add_component<SynchronizeImageFill>()->BeatAmount = 1;
        ui.add_component<SynchronizeUiEffectToneMode>();
        auto* gradient = ui.add_component<SynchronizeUIGradient>();
        // The gradient's flags start false; with all three on, the offset, the two-dimensional
        // offset and the rotation are all driven.
        gradient->IsSynchronizeOffset = true;
        gradient->IsSynchronizeVerticleHorizontalOffset = true;
        gradient->IsSynchronizeRotation = true;
        std::vector<Ref<GameObject>> bars;
        for (int i = 0; i < 4; ++i) {
            bars.push_back(&scene.create_object("Bar" + std::to_string(i)));
        }
        ui.add_component<ImageFill>()->_Object = bars;

        GameObject& lights = scene.create_object("Lights");
        lights.add_component<Light>();
        lights.add_component<Light2D>();
        lights.add_component<LensFlare>();
        lights.add_component<SynchronizeLight>()->beatIntensity = 2;
        lights.add_component<SynchronizeFlare>();

        // The first system carries the synchronizers that act on their own object, so their costs
        // add up on one object while the other two systems serve as colour targets.
        GameObject& sparks = systems_[0]->game_object();
        sparks.add_component<SynchronizeParticle>()->beatSimulation = 3;
        sparks.add_component<SynchronizeParticleNoice>()->beatNoice = 2;
        sparks.add_component<SynchronizeParticleSpwamedSize>()->beatSize = 0.01f;
        sparks.add_component<SynchronizeParticleSize>()->_SelectAxis = Axis::XYZ;
        sparks.add_component<SynchronizePosition>()->beatPos = 0.2f;
        sparks.add_component<SynchronizeRotation>()->beatSpeed = 90;
        sparks.add_component<SynchronizeScale>();
        sparks.add_component<SynchronizeVibration>()->beatVibration = 0.1f;
        // Colour reaches other objects through its lists, so the Light and the Image must already
        // have been added when they are looked up here. Two beat colours give it more than one to
        // work with.
        auto* colour = sparks.add_component<SynchronizeColor>();
        colour->UseWithoutSelf = true;
        colour->beatColors = {{1, 0, 0, 1}, {0, 1, 0, 1}};
        colour->_ParticleSystem = {systems_[1], systems_[2]};
        colour->_Lights = {lights.get_component<Light>()};
        colour->_ImageList = {ui.get_component<Image>()};
    }

    Engine engine_;
    std::unique_ptr<Material> material_;
    // Borrowed pointers: the components belong to their objects in the scene.
    std::vector<ParticleSystem*> systems_;
    // Declared after engine_, so it is destroyed before the engine it was built on.
    std::unique_ptr<SceneRenderer> renderer_;
    bool loud_ = false;
};

void BM_FrameWithSynchronizers(benchmark::State& state) {
    // The warm-up frames run in the constructor, outside the timed loop.
    World world(true);
    for (auto _ : state) {
        world.frame();
    }
}
BENCHMARK(BM_FrameWithSynchronizers)->Unit(benchmark::kMicrosecond);

void BM_FrameWithoutSynchronizers(benchmark::State& state) {
    World world(false);
    for (auto _ : state) {
        world.frame();
    }
}
BENCHMARK(BM_FrameWithoutSynchronizers)->Unit(benchmark::kMicrosecond);

void BM_RenderFrame(benchmark::State& state) {
    World world(true);
    for (auto _ : state) {
        // No step runs between draws, so the same moment of the scene is drawn each time and
        // simulation stays out of the figure.
        world.renderer().render_frame();
    }
}
// Wall time also counts waiting and work on other threads, which the main thread's CPU time would
// leave out.
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tavo

BENCHMARK_MAIN();
