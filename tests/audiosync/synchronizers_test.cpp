// Synchronizers: the beat move over timeToBeat, the rest easing between beats, and the rules
// of the members that drive more than one value.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "audiosync/audiosync_types.hpp"
#include "audiosync/image_fill.hpp"
#include "audiosync/synchronize_color.hpp"
#include "audiosync/synchronizers.hpp"
#include "tests/audiosync/sync_fixture.hpp"

namespace tavo {
namespace {

using testing::SyncWorld;

// Both levels sit clear of the threshold on either side, so a change from one to the other crosses
// it, in either direction. A run of equal values has no crossing and starts no new beat.
constexpr float quiet = 0;
constexpr float loud = 12;  // above the default threshold of 10
// One frame of the fixture's default 60 a second, about 0.01667. Against the 0.025 second move
// expected below, a single frame covers dt / 0.025 = 2/3 of the way and the second one passes the
// end.
constexpr float dt = 1.0f / 60;

// The beat frame only starts the move and leaves the value alone. The next frame writes 1 + 2 x
// 2/3 = 2.333, the one after that 3, and the following frame finds the value there and drops the
// flag without easing. Rest easing begins one frame later, by 7 x dt of the distance: 3 - 2 x
// 0.1167 = 2.767. In the second row the fall back to quiet counts as a beat too, so the move
// starts again from 1 and everything comes one frame later.
TEST(BeatMove, AtSixtyFramesASecondReachesTheTargetInTheThirdFrameAndRestsInTheFifth) {
    const struct {
        const char* name;
        std::vector<float> spectrum;  // from the synchronizer's first frame
        std::vector<float> heights;   // local y after each frame
        // The expected m_isBeat after each frame; all three lists need the same length, because
        // the loop runs over spectrum and indexes the other two with it.
        std::vector<bool> moving;
    } cases[] = {
        {"one beat",
         {quiet, loud, loud, loud, loud, loud},
         {1, 1, 1 + 2 * (dt / 0.025f), 3, 3, 3 + (1 - 3) * 7 * dt},
         {false, true, true, true, false, false}},
        {"a second beat restarts from the value written, never overshooting",
         {quiet, loud, quiet, quiet, quiet, quiet},
         {1, 1, 1, 1 + 2 * (dt / 0.025f), 3, 3},
         {false, true, true, true, true, false}},
    };
    for (const auto& c : cases) {
        SyncWorld world;
        GameObject& object = world.object("Mover");
        // y starts at the rest position, so rest easing has nothing to do before the beat. x and z
        // have values of their own so that a write to the whole vector would show.
        object.transform.local_position = {5, 1, 7};
        auto* sync = object.add_component<SynchronizePosition>();
        sync->beatPos = 3;
        sync->restPos = 1;
        for (std::size_t frame = 0; frame < c.spectrum.size(); ++frame) {
            world.frame(c.spectrum[frame]);
            EXPECT_NEAR(object.transform.local_position.y, c.heights[frame], 1e-5)
                << c.name << ", frame " << frame;
            EXPECT_EQ(sync->m_isBeat, c.moving[frame]) << c.name << ", frame " << frame;
        }
        EXPECT_EQ(object.transform.local_position.x, 5) << c.name;
        EXPECT_EQ(object.transform.local_position.z, 7) << c.name;
    }
}

// With no duration there is no fraction to compute, so the target must be written in the beat
// frame itself. The flag still needs the next frame to drop, since the move ends only when it
// finds the value in place. beatBrightness is not set here, so the 10 also pins its default.
TEST(BeatMove, ZeroDurationJumpsToTheTargetInTheBeatFrame) {
    SyncWorld world;
    GameObject& object = world.object("Flare");
    auto* flare = object.add_component<LensFlare>();
    auto* sync = object.add_component<SynchronizeFlare>();
    sync->timeToBeat = 0;
    sync->restBrightness = 1;
    world.frame(quiet);
    world.frame(loud);
    EXPECT_EQ(flare->brightness, 10);
    world.frame(loud);
    EXPECT_FALSE(sync->m_isBeat);
}

// In floats start + (target - start) x 1 can miss the target (0.3 to 1.6 gives 1.5999999,
// -0.5 to 0.8 gives 0.79999995); the move still ends on the target once its time is up.
TEST(BeatMove, EndsOnItsTargetWhenTheLastStepWouldMissIt) {
    // Two pairs known to miss by rounding, plus a row whose equal start and target mark it as the
    // random one. A new fixed row must therefore have a start that differs from its target.
    const struct {
        const char* name;
        float start, target;
    } cases[] = {{"flare 0.3 to 1.6", 0.3f, 1.6f},
                 {"gradient offset -0.5 to 0.8", -0.5f, 0.8f},
                 {"random starts", 0, 0}};
    // The fixed seed repeats the same sequence on every run, so a failure can be reproduced with
    // the same standard library. The start and target of a failed run are in its message.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> any(-3, 3);
    for (const auto& c : cases) {
        const int runs = c.start == c.target ? 200 : 1;
        for (int run = 0; run < runs; ++run) {
            const float start = runs > 1 ? any(random) : c.start;
            const float target = runs > 1 ? any(random) : c.target;
            SyncWorld world;
            GameObject& object = world.object("Moved");
            auto* flare = object.add_component<LensFlare>();
            auto* gradient = object.add_component<UIGradient>();
            auto* flare_sync = object.add_component<SynchronizeFlare>();
            auto* gradient_sync = object.add_component<SynchronizeUIGradient>();
            // The current value and the rest value are both set to the start, so the easing in the
            // quiet first frame cannot shift the point from which the move begins.
            flare->brightness = flare_sync->restBrightness = start;
            flare_sync->beatBrightness = target;
            gradient_sync->IsSynchronizeOffset = true;
            gradient->offset = gradient_sync->restOffset = start;
            gradient_sync->beatOffset = target;
            // The beat frame, two frames to arrive, the frame that ends the move.
            for (float value : {quiet, loud, loud, loud, loud}) {
                world.frame(value);
            }
            EXPECT_FALSE(flare_sync->m_isBeat) << c.name << ": " << start << " to " << target;
            EXPECT_FALSE(gradient_sync->m_isBeat) << c.name << ": " << start << " to " << target;
            // These comparisons are exact on purpose: a tolerance would accept the 1.5999999 that
            // this test exists to rule out. They come before the sixth frame, in which rest easing
            // would already pull the value off its target.
            EXPECT_EQ(flare->brightness, target) << c.name << ": " << start;
            EXPECT_EQ(gradient->offset, target) << c.name << ": " << start;
        }
    }
}

// Each member on its own object with its part: beat value reached after the move, rest easing
// afterwards pulls toward the rest value.
TEST(Members, EachDrivesItsOwnPropertyToTheBeatValueAndBackTowardRest) {
    // One row for each driven value. The setup function returns a pointer into the component it
    // has just added, so the pointer is good only as long as the row's world exists.
    struct Case {
        const char* name;
        std::function<float*(GameObject&)> setup;  // adds part and synchronizer, gives the value
        float beat;
        float rest;
    };
    const Case cases[] = {
        {"image fill",
         [](GameObject& o) {
             auto* image = o.add_component<Image>();
             auto* sync = o.add_component<SynchronizeImageFill>();
             sync->BeatAmount = 1;
             sync->RestAmount = 0.2f;
             image->fillAmount = 0.2f;
             return &image->fillAmount;
         },
         1, 0.2f},
        {"simulation speed",
         [](GameObject& o) {
             auto* particles = o.add_component<ParticleSystem>();
             auto* sync = o.add_component<SynchronizeParticle>();
             sync->beatSimulation = 15;
             sync->restSimulation = 1;
             return &particles->main.simulationSpeed;
         },
         15, 1},
        {"noise strength",
         [](GameObject& o) {
             auto* particles = o.add_component<ParticleSystem>();
             auto* sync = o.add_component<SynchronizeParticleNoice>();
             sync->beatNoice = 4;
             sync->restNoice = 1;
             return &particles->noise.strength;
         },
         4, 1},
        {"minimum particle size",
         [](GameObject& o) {
             auto* particles = o.add_component<ParticleSystem>();
             auto* sync = o.add_component<SynchronizeParticleSpwamedSize>();
             sync->beatSize = 0.5f;
             sync->restSize = 0;
             return &particles->renderer.minParticleSize;
         },
         0.5f, 0},
        {"tone level",
         [](GameObject& o) {
             // The synchronizer keeps its default settings here, so the beat value of 1 in this
             // row is the default one.
             auto* tone = o.add_component<UIToneEffect>();
             o.add_component<SynchronizeUiEffectToneMode>();
             tone->toneLevel = 0.1f;
             return &tone->toneLevel;
         },
         1, 0.1f},
        {"3D light",
         [](GameObject& o) {
             auto* light = o.add_component<Light>();
             auto* sync = o.add_component<SynchronizeLight>();
             // The light type has to be chosen for a 3D light. The 2D row below leaves _LigthType
             // alone and still reaches its Light2D.
             sync->_LigthType = LightType::_3D;
             sync->beatIntensity = 3;
             sync->restIntensity = 1;
             return &light->intensity;
         },
         3, 1},
        {"2D light",
         [](GameObject& o) {
             auto* light = o.add_component<Light2D>();
             auto* sync = o.add_component<SynchronizeLight>();
             sync->beatIntensity = 3;
             sync->restIntensity = 1;
             return &light->intensity;
         },
         3, 1},
        {"gradient offset",
         [](GameObject& o) {
             auto* gradient = o.add_component<UIGradient>();
             auto* sync = o.add_component<SynchronizeUIGradient>();
             sync->IsSynchronizeOffset = true;
             sync->beatOffset = 0.5f;
             sync->restOffset = -0.5f;
             gradient->offset = -0.5f;
             return &gradient->offset;
         },
         0.5f, -0.5f},
        {"gradient angle",
         [](GameObject& o) {
             auto* gradient = o.add_component<UIGradient>();
             auto* sync = o.add_component<SynchronizeUIGradient>();
             sync->IsSynchronizeRotation = true;
             // With Inherent the angle itself moves to beatRotation, like the other values in this
             // table. BySpeed turns the gradient continuously and has its own test below.
             sync->Type = RotationType::Inherent;
             sync->beatRotation = 90;
             return &gradient->rotation;
         },
         90, 0},
    };
    for (const Case& c : cases) {
        SyncWorld world;
        GameObject& object = world.object(c.name);
        float* value = c.setup(object);
        world.frame(quiet);
        // The first loud frame is the beat and the next two bring the value to its target. The
        // spectrum stays loud from here on, because a return to quiet would be another beat and
        // restart the move.
        world.frame(loud);
        world.frame(loud);
        world.frame(loud);
        // The minimum size is written from the synchronizer's own value before it moves.
        world.frame(loud);
        EXPECT_NEAR(*value, c.beat, 1e-5) << c.name;
        // Two frames of easing are needed for the minimum particle size: it is written before the
        // synchronizer's own value moves, so the first of them still writes the beat value and
        // only the second shows the eased one.
        world.frame(loud);
        world.frame(loud);
        float after_rest = *value;
        // Only the direction is checked, not the amount: the value must be nearer to the rest
        // value than the beat value is.
        EXPECT_LT(std::abs(after_rest - c.rest), std::abs(c.beat - c.rest)) << c.name;
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty log.
        EXPECT_TRUE(world.log().empty()) << c.name << ": " << world.log().front();
    }
}

// Synchronizers without the component they drive must neither log nor stay in a beat. The object
// has no image, particle system, gradient, flare or light, and the colour list holds a null entry,
// so both kinds of absence are covered.
TEST(Members, AMissingPartIsLeftAloneAndTheMoveEnds) {
    SyncWorld world;
    GameObject& object = world.object("Bare");
    std::vector<SoundSyncer*> syncs = {
        object.add_component<SynchronizeColor>(),
        object.add_component<SynchronizeImageFill>(),
        object.add_component<SynchronizeParticle>(),
        object.add_component<SynchronizeParticleNoice>(),
        object.add_component<SynchronizeParticleSize>(),
        object.add_component<SynchronizeUIGradient>(),
        object.add_component<SynchronizeUiEffectToneMode>(),
        object.add_component<SynchronizeFlare>(),
        object.add_component<SynchronizeLight>(),
    };
    // The casts rely on the order of the list above: index 0 is the colour synchronizer and index
    // 5 the gradient one. Inserting an entry before either of them means changing these numbers,
    // as static_cast does not check the type.
    static_cast<SynchronizeColor*>(syncs[0])->UseWithoutSelf = true;
    static_cast<SynchronizeColor*>(syncs[0])->_ImageList = {nullptr};
    static_cast<SynchronizeUIGradient*>(syncs[5])->IsSynchronizeOffset = true;
    // The fifth value falls back to quiet, which is a second beat one frame before the end. A move
    // with a part to drive would still be running after the sixth frame, so the flags checked
    // below are down only because a move with nothing to drive ends early.
    for (float value : {quiet, loud, loud, loud, quiet, quiet}) {
        world.frame(value);
    }
    for (SoundSyncer* sync : syncs) {
        EXPECT_FALSE(sync->m_isBeat) << sync->type().name;
    }
    EXPECT_TRUE(world.log().empty()) << world.log().front();
}

TEST(Members, NoiseWithSeparateAxesMovesTheThreeStrengths) {
    SyncWorld world;
    GameObject& object = world.object("Noise");
    auto* particles = object.add_component<ParticleSystem>();
    particles->noise.separateAxes = true;
    auto* sync = object.add_component<SynchronizeParticleNoice>();
    // This single beat value must have no effect while separateAxes is on. It differs from the
    // three axis values so that a mix-up would show in strength, which is expected to stay at 1.
    sync->beatNoice = 9;
    sync->_beatNoice = {1, 2, 3};
    sync->_restNoice = {1, 1, 1};
    for (float value : {quiet, loud, loud, loud}) {
        world.frame(value);
    }
    EXPECT_EQ(particles->noise.strengthX, 1);
    EXPECT_EQ(particles->noise.strengthY, 2);
    EXPECT_EQ(particles->noise.strengthZ, 3);
    EXPECT_EQ(particles->noise.strength, 1) << "the single strength stays";
}

// The beat scale is 2 on all three components, so only _ScaleOnAxis decides which of them move.
// After two thirds of the move the chosen ones are at 1 + 2/3 = 1.6667 and the others still at 1.
TEST(Members, ScaleMovesOnItsAxisAndRestsOnAll) {
    const struct {
        Axiss axis;
        Vec3 moving;  // two frames into the move
        Vec3 arrived;
    } cases[] = {
        {Axiss::All, {1.6667f, 1.6667f, 1.6667f}, {2, 2, 2}},
        {Axiss::x, {1.6667f, 1, 1}, {2, 1, 1}},
        {Axiss::y, {1, 1.6667f, 1}, {1, 2, 1}},
        {Axiss::z, {1, 1, 1.6667f}, {1, 1, 2}},
    };
    for (const auto& c : cases) {
        SyncWorld world;
        GameObject& object = world.object("Scaled");
        auto* sync = object.add_component<SynchronizeScale>();
        sync->_ScaleOnAxis = c.axis;
        sync->beatScale = {2, 2, 2};
        world.frame(quiet);
        world.frame(loud);
        world.frame(loud);
        // This is a reference to the live transform, not a copy, so the checks further down see
        // the scale as later frames leave it.
        const Vec3& scale = object.transform.local_scale;
        int axis = static_cast<int>(c.axis);
        EXPECT_NEAR(scale.x, c.moving.x, 1e-3) << axis;
        EXPECT_NEAR(scale.y, c.moving.y, 1e-3) << axis;
        EXPECT_NEAR(scale.z, c.moving.z, 1e-3) << axis;
        world.frame(loud);
        EXPECT_EQ(scale, c.arrived) << axis;
        // This frame ends the move and the next one eases. A component that moved goes to 2 - 7 x
        // dt = 1.883, and one that did not stays at its rest value of 1, hence the range from 1 up
        // to but not including 2.
        world.frame(loud);
        world.frame(loud);
        for (float component : {scale.x, scale.y, scale.z}) {
            EXPECT_LT(component, 2) << axis;
            EXPECT_GE(component, 1) << axis;
        }
    }
}

// The turn is speed / 60 = 1.5 degrees a frame, which adds up to 90 after sixty frames, with the
// sign reversed for clockwise. The sum of sixty float steps needs the tolerance.
TEST(Members, RotationTurnsBySpeedAndClockwiseTurnsBack) {
    const struct {
        bool clockwise;
        float after_a_second;
    } cases[] = {{false, 90}, {true, -90}};
    for (const auto& c : cases) {
        SyncWorld world;
        GameObject& object = world.object("Spinner");
        auto* sync = object.add_component<SynchronizeRotation>();
        sync->speed = 90;
        // Speed and rest speed are equal, so easing toward rest cannot change the turning rate
        // during the sixty quiet frames.
        sync->restSpeed = 90;
        sync->ClockWise = c.clockwise;
        for (int frame = 0; frame < 60; ++frame) {
            world.frame(quiet);
        }
        EXPECT_NEAR(object.transform.local_rotation.z, c.after_a_second, 1e-3) << c.clockwise;
    }
}

// The step is 60 / 60 = 1 degree. An angle above 180 is first set to -180 and then increased, so
// 181 becomes -179. Exactly 180 is not yet past the limit and goes on to 181, to be wrapped in the
// following frame.
TEST(Members, GradientSpinWrapsPastHalfATurnBeforeTheFrameIncrease) {
    const struct {
        float angle;
        float after_one_frame;
    } cases[] = {{181, -179}, {180, 181}, {179, 180}};
    for (const auto& c : cases) {
        SyncWorld world;
        GameObject& object = world.object("Gradient");
        auto* gradient = object.add_component<UIGradient>();
        gradient->rotation = c.angle;
        auto* sync = object.add_component<SynchronizeUIGradient>();
        sync->IsSynchronizeRotation = true;
        sync->Type = RotationType::BySpeed;
        sync->speed = 60;
        sync->restRotation = 60;
        world.frame(quiet);
        EXPECT_NEAR(gradient->rotation, c.after_one_frame, 1e-4) << c.angle;
    }
}

// Offset and offset2d are driven by one beat flag. When the offset already stands at its beat
// value, the flag drops within the beat frame and is not seen raised in any frame, yet offset2d
// must still get to its own target.
TEST(Members, GradientChannelsMoveTogetherAndTheFirstToArriveEndsTheBeat) {
    const struct {
        const char* name;
        float offset_before;  // the offset channel's beat value is 0.5
        std::vector<bool> moving;
    } cases[] = {
        {"all channels arrive together", 0, {false, true, true, true, false}},
        {"offset already there ends the beat at once", 0.5f, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SyncWorld world;
        GameObject& object = world.object("Gradient");
        auto* gradient = object.add_component<UIGradient>();
        gradient->offset = c.offset_before;
        auto* sync = object.add_component<SynchronizeUIGradient>();
        sync->IsSynchronizeOffset = true;
        sync->IsSynchronizeVerticleHorizontalOffset = true;
        sync->beatOffset = 0.5f;
        // The rest offset equals the starting offset, so the quiet first frame leaves the offset
        // where the row put it. In the second row this keeps it at 0.5, the beat value.
        sync->restOffset = c.offset_before;
        sync->VAndHBeatOffset = {1, -1};
        std::vector<bool> moving;
        for (float value : {quiet, loud, loud, loud, loud}) {
            world.frame(value);
            moving.push_back(sync->m_isBeat);
        }
        EXPECT_EQ(moving, c.moving) << c.name;
        // The tolerance is wide because the flag can be down before offset2d arrives, so rest
        // easing may already have taken a step of 7 x dt, about 0.117 of the distance, away from
        // the target.
        EXPECT_NEAR(gradient->offset2d.x, 1, 0.15) << c.name << ": the other channel still moved";
        EXPECT_NEAR(gradient->offset2d.y, -1, 0.15) << c.name;
    }
}

// The three axes share one clock. x uses up the move time in two frames, 1 + 3 x 2/3 = 3 and then
// 4. By the time y and z get their turn the time is already over, so each of them jumps from 1 to
// 4 in a single frame. Easing then takes all three together to 4 - 3 x 7 x dt = 3.65.
TEST(Members, SizeOverLifetimeXyzArrivesAxisAfterAxis) {
    SyncWorld world;
    GameObject& object = world.object("Sizes");
    auto* particles = object.add_component<ParticleSystem>();
    auto* sync = object.add_component<SynchronizeParticleSize>();
    // Axis belongs to the particle size synchronizer; the scale synchronizer uses the separate
    // enumeration Axiss.
    sync->_SelectAxis = Axis::XYZ;
    sync->beatSize = 4;
    sync->restSize = 1;
    const struct {
        Vec3 multipliers;
        bool moving;
    } frames[] = {
        {{1, 1, 1}, false},  // first frame
        {{1, 1, 1}, true},   // beat: x starts
        {{1 + 3 * (dt / 0.025f), 1, 1}, true},
        {{4, 1, 1}, true},   // x has arrived
        {{4, 4, 1}, true},   // y in one step
        {{4, 4, 4}, true},   // then z
        {{4, 4, 4}, false},  // the move finds all three there
        {{4 - 3 * 7 * dt, 4 - 3 * 7 * dt, 4 - 3 * 7 * dt}, false},  // rest easing
    };
    int index = 0;
    for (const auto& expected : frames) {
        world.frame(index == 0 ? quiet : loud);
        const SizeOverLifetimeModule& size = particles->sizeOverLifetime;
        EXPECT_NEAR(size.xMultiplier, expected.multipliers.x, 1e-5) << "frame " << index;
        EXPECT_NEAR(size.yMultiplier, expected.multipliers.y, 1e-5) << "frame " << index;
        EXPECT_NEAR(size.zMultiplier, expected.multipliers.z, 1e-5) << "frame " << index;
        EXPECT_EQ(sync->m_isBeat, expected.moving) << "frame " << index;
        ++index;
    }
}

// The amplitude is what moves to the beat value; the position then takes a random offset within
// it. The test can therefore check only bounds: the offset lies in a circle of radius 10 around
// the start, is not zero, and leaves z alone.
TEST(Members, VibrationJittersAroundItsStartInXAndYOnly) {
    SyncWorld world;
    GameObject& object = world.object("Shaky");
    object.transform.local_position = {2, 3, 4};
    auto* sync = object.add_component<SynchronizeVibration>();
    world.frame(quiet);
    // The start position is recorded in the first frame, so it has to be set on the transform
    // before that frame runs.
    EXPECT_EQ(sync->OriginalPosition, (Vec3{2, 3, 4}));
    world.frame(loud);
    world.frame(loud);
    world.frame(loud);
    world.frame(loud);
    EXPECT_EQ(sync->_currentVibrationAmount, 10);
    world.frame(loud);  // jitter at full amplitude
    const Vec3& position = object.transform.local_position;
    float dx = position.x - 2, dy = position.y - 3;
    EXPECT_LE(dx * dx + dy * dy, 100.0f + 1e-3f);
    EXPECT_GT(dx * dx + dy * dy, 0.0f);
    EXPECT_EQ(position.z, 4);
}

// ---- colour ----------------------------------------------------------------------------

Color red{1, 0, 0, 1};
// Red and black differ in the red channel only, alpha included, so reading r is enough to tell how
// far a colour has moved between them.
Color black{0, 0, 0, 1};

// The caller owns the result and hands the particle systems a plain pointer to it.
std::unique_ptr<Material> tinted(Color colour) {
    auto material = std::make_unique<Material>();
    material->material.set_colour("_TintColor", {colour.r, colour.g, colour.b, colour.a});
    return material;
}

// Reads through the renderer's current material, so during a synchronizer's life this is the
// tinted copy and not the shared material.
float tint_red(const ParticleSystem& particles) {
    return particles.renderer.material->material.colour("_TintColor").r;
}

// In list mode a beat works through the lists in stages. Unlike the axes of the particle size,
// each tint gets a full move time of its own: the second one starts at 0 after the first is done
// and passes 2/3 again. The lights turn red in one step, in the same frame that ends the move.
TEST(Colour, ListModeChangesPicturesAtOnceTintsInTurnAndLightsLast) {
    SyncWorld world;
    auto shared = tinted(black);
    GameObject& picture = world.object("Picture");
    auto* image = picture.add_component<Image>();
    image->color = black;
    auto* text = world.object("Caption").add_component<Text>();
    text->color = black;
    auto* first = world.object("Sparks1").add_component<ParticleSystem>();
    auto* second = world.object("Sparks2").add_component<ParticleSystem>();
    first->renderer.material = shared.get();
    second->renderer.material = shared.get();
    auto* light = world.object("Lamp").add_component<Light>();
    light->color = black;

    GameObject& driver = world.object("Driver");
    auto* sync = driver.add_component<SynchronizeColor>();
    // An image on the driver itself would be the target outside list mode; it is here to prove
    // that UseWithoutSelf turns that off.
    auto* own_image = driver.add_component<Image>();
    own_image->color = black;
    sync->UseWithoutSelf = true;
    sync->beatColors = {red};
    sync->restColor = black;
    sync->_ImageList = {image};
    sync->_TextList = {text};
    sync->_ParticleSystem = {first, second};
    sync->_Lights = {light};

    const struct {
        bool pictures_red;
        float first_tint;
        float second_tint;
        bool light_red;
        bool moving;
    } frames[] = {
        {false, 0, 0, false, false},  // first frame
        {true, 0, 0, false, true},    // beat
        {true, dt / 0.025f, 0, false, true}, {true, 1, 0, false, true},
        {true, 1, 0, false, true},  // first tint done, second starts
        {true, 1, dt / 0.025f, false, true}, {true, 1, 1, false, true},
        {true, 1, 1, true, false},  // lights last, the move ends
    };
    int index = 0;
    for (const auto& expected : frames) {
        world.frame(index == 0 ? quiet : loud);
        EXPECT_EQ(image->color == red, expected.pictures_red) << "frame " << index;
        EXPECT_EQ(text->color == red, expected.pictures_red) << "frame " << index;
        EXPECT_NEAR(tint_red(*first), expected.first_tint, 1e-5) << "frame " << index;
        EXPECT_NEAR(tint_red(*second), expected.second_tint, 1e-5) << "frame " << index;
        EXPECT_EQ(light->color == red, expected.light_red) << "frame " << index;
        EXPECT_EQ(sync->m_isBeat, expected.moving) << "frame " << index;
        ++index;
    }
    EXPECT_EQ(own_image->color, black) << "list mode leaves the own object alone";
    EXPECT_EQ(shared->material.colour("_TintColor").r, 0)
        << "each particle system tints its own copy of the material";
    EXPECT_NE(first->renderer.material.get(), second->renderer.material.get());
    // The first frame after the move. Pictures and lights ease together now, although they reached
    // the beat colour seven and one frames ago.
    world.frame(loud);
    EXPECT_LT(image->color.r, 1) << "then everything eases back toward the rest colour";
    EXPECT_LT(light->color.r, 1);

    // Destroying the synchronizer is what gives the shared material back, so this has to follow
    // the checks of the copies. The sync pointer must not be used after it.
    world.engine().destroy_immediate(*sync);
    EXPECT_EQ(first->renderer.material.get(), shared.get())
        << "the shared material comes back when the copies go";
    EXPECT_EQ(second->renderer.material.get(), shared.get());
}

// A light takes its colour inside the beat frame, so the index and the colour can be compared
// after each single frame without waiting for a move.
TEST(Colour, EachBeatPicksOneOfTheBeatColours) {
    SyncWorld world;
    GameObject& object = world.object("Lamp");
    auto* light = object.add_component<Light2D>();
    auto* sync = object.add_component<SynchronizeColor>();
    sync->restSmoothTime = 0;  // keep each beat's colour to look at
    const std::vector<Color> palette = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    sync->beatColors = palette;
    std::set<int> picked;
    world.frame(quiet);
    for (int beat = 0; beat < 30; ++beat) {
        // Alternating the level crosses the threshold in each frame, which makes thirty beats out
        // of thirty frames.
        world.frame(beat % 2 ? quiet : loud);
        // These are ASSERT checks because the index is used on the palette right after; a negative
        // one cast to size_t would read far outside it.
        ASSERT_GE(sync->m_randomIndx, 0);
        ASSERT_LT(sync->m_randomIndx, 3);
        EXPECT_EQ(light->color, palette[static_cast<std::size_t>(sync->m_randomIndx)]);
        picked.insert(sync->m_randomIndx);
    }
    // The picks are random. If they are even, the chance that thirty of them miss one of three
    // colours is about 3 x (2/3)^30, or 1.6 in 100,000.
    EXPECT_EQ(picked.size(), 3u) << "thirty beats reach every colour";
}

// Pictures and tints move over timeToBeat; lights take the beat colour inside the beat, so the
// move is over at once and that same frame's rest easing already starts back.
TEST(Colour, OwnTargetByPriorityPicturesMoveLightsJump) {
    // One easing step from white toward black, 1 - 0.1167 = 0.883. Two more frames multiply by the
    // same factor, which gives the cube, about 0.689, for the lights.
    const float white_then_one_easing = 1 - 7 * dt;
    const struct {
        const char* name;
        std::function<Color*(GameObject&)> setup;
        float red_in_beat_frame;
        float red_two_frames_later;
    } cases[] = {
        {"image over light",
         [](GameObject& o) {
             // The light is added before the image, so the image wins by its kind and not by
             // coming first. The 3D light row uses the same order for the same reason.
             o.add_component<Light>();
             return &o.add_component<Image>()->color;
         },
         0, 1},
        {"text", [](GameObject& o) { return &o.add_component<Text>()->color; }, 0, 1},
        {"3D light over 2D light",
         [](GameObject& o) {
             o.add_component<Light2D>();
             return &o.add_component<Light>()->color;
         },
         white_then_one_easing,
         white_then_one_easing * white_then_one_easing * white_then_one_easing},
        {"2D light", [](GameObject& o) { return &o.add_component<Light2D>()->color; },
         white_then_one_easing,
         white_then_one_easing * white_then_one_easing * white_then_one_easing},
    };
    for (const auto& c : cases) {
        SyncWorld world;
        GameObject& object = world.object("Self");
        Color* colour = c.setup(object);
        *colour = black;
        auto* sync = object.add_component<SynchronizeColor>();
        sync->restColor = black;  // no beat colours: beats go to white
        world.frame(quiet);
        world.frame(loud);
        EXPECT_NEAR(colour->r, c.red_in_beat_frame, 1e-5) << c.name;
        world.frame(loud);
        world.frame(loud);
        EXPECT_NEAR(colour->r, c.red_two_frames_later, 1e-5) << c.name;
        EXPECT_EQ(colour->g, colour->r) << c.name;
    }
}

// ---- fill meter ------------------------------------------------------------------------

TEST(FillMeter, ObjectsAreOnWhileTheirShareIsBelowTheFill) {
    const struct {
        int objects;
        float fill;
        std::vector<bool> on;
    } cases[] = {
        {4, 0.6f, {true, true, false, false}},
        {4, 1.0f, {true, true, true, false}},
        {4, 0.0f, {false, false, false, false}},
        {4, 0.25f, {false, false, false, false}},
        {0, 0.6f, {}},
    };
    for (const auto& c : cases) {
        SyncWorld world;
        GameObject& meter = world.object("Meter");
        meter.add_component<Image>()->fillAmount = c.fill;
        auto* fill = meter.add_component<ImageFill>();
        std::vector<GameObject*> bars;
        for (int i = 0; i < c.objects; ++i) {
            bars.push_back(&world.object("Bar" + std::to_string(i)));
            fill->_Object.push_back(bars.back());
        }
        world.frame(quiet);
        std::vector<bool> on;
        for (GameObject* bar : bars) {
            on.push_back(bar->active_self());
        }
        EXPECT_EQ(on, c.on) << c.objects << " objects, fill " << c.fill;
        EXPECT_TRUE(world.log().empty());
    }
}

TEST(FillMeter, FollowsTheFillSynchronizerOnTheSameImage) {
    SyncWorld world;
    GameObject& meter = world.object("Meter");
    meter.add_component<Image>()->fillAmount = 0;
    auto* sync = meter.add_component<SynchronizeImageFill>();
    sync->BeatAmount = 0.8f;
    auto* fill = meter.add_component<ImageFill>();
    std::vector<GameObject*> bars;
    for (int i = 0; i < 4; ++i) {
        bars.push_back(&world.object("Bar" + std::to_string(i)));
        fill->_Object.push_back(bars.back());
    }
    // The fill reaches 0.8 in the fourth frame and still has that value in the fifth, so the
    // result does not depend on which of the two components updates first. The shares 0.25, 0.5
    // and 0.75 are below 0.8, and 1 is not.
    for (float value : {quiet, loud, loud, loud, loud}) {
        world.frame(value);
    }
    EXPECT_TRUE(bars[2]->active_self());
    EXPECT_FALSE(bars[3]->active_self());
    // Each frame keeps 0.883 of the fill, so it drops from 0.8 to below the first share of 0.25
    // after about ten frames of easing; forty leave a wide margin.
    for (int i = 0; i < 40; ++i) {
        world.frame(loud);
    }
    EXPECT_FALSE(bars[0]->active_self()) << "the fill eases back to 0 and the bars go out";
}

// ---- stored form -----------------------------------------------------------------------

TEST(StoredForm, EveryMemberIsRegisteredWithTheSettingsFirstAndTheUserFlagLast) {
    TypeRegistry types;
    register_audiosync_types(types);
    const char* members[] = {
        "SynchronizeColor",
        "SynchronizeImageFill",
        "SynchronizeParticle",
        "SynchronizeParticleNoice",
        "SynchronizeParticleSpwamedSize",
        "SynchronizeParticleSize",
        "SynchronizePosition",
        "SynchronizeRotation",
        "SynchronizeScale",
        "SynchronizeUIGradient",
        "SynchronizeUiEffectToneMode",
        "SynchronizeVibration",
        "SynchronizeFlare",
        "SynchronizeLight",
    };
    const TypeInfo* base = types.find("AudioSynchronizer.SoundSyncer");
    ASSERT_NE(base, nullptr);
    for (const char* member : members) {
        const TypeInfo* type = types.find(std::string("AudioSynchronizer.") + member);
        ASSERT_NE(type, nullptr) << member;
        EXPECT_TRUE(type->is_a(*base)) << member;
        // Four settings and the flag make five, the least for which index 3 and the last field are
        // different entries; stopping here also keeps the indexing below in range.
        ASSERT_GE(type->fields.size(), 5u) << member;
        EXPECT_EQ(type->fields[0].name, "Beats") << member;
        EXPECT_EQ(type->fields[3].name, "restSmoothTime") << member;
        EXPECT_EQ(type->fields.back().name, "_IsAffectedToUserSetting") << member;
    }
    for (const char* other : {"AudioSynchronizer.Spectrolizer", "Cadrel.AddInSpectrolizer",
                              "AudioSynchronizer.ImageFill"}) {
        EXPECT_NE(types.find(other), nullptr) << other;
    }
}

TEST(StoredForm, TemplateValuesAndEnumerationsReadByName) {
    SyncWorld world;
    // The types must be registered before the scene is loaded, since its components are given by
    // type name.
    register_audiosync_types(world.engine().types());
    // timeStep and restScale are left out of the JSON on purpose: the checks below expect them to
    // keep their defaults of 0.005 and (1, 1, 1).
    world.engine().register_scene("Beat", Json::parse(R"({"objects": [{"name": "Box",
        "components": [{"type": "AudioSynchronizer.SynchronizeScale", "fields": {
            "Beats": 4, "timeToBeat": 0.1, "beatScale": [3, 3, 3], "_ScaleOnAxis": 2,
            "_IsAffectedToUserSetting": true}}]}]})"));
    ASSERT_TRUE(world.engine().load_scene("Beat"));
    world.engine().step();
    auto* sync = world.engine().active_scene()->find("Box")->get_component<SynchronizeScale>();
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->Beats, 4);
    EXPECT_FLOAT_EQ(sync->timeToBeat, 0.1f);
    EXPECT_FLOAT_EQ(sync->timeStep, 0.005f);
    EXPECT_EQ(sync->beatScale, (Vec3{3, 3, 3}));
    EXPECT_EQ(sync->restScale, (Vec3{1, 1, 1}));
    EXPECT_EQ(sync->_ScaleOnAxis, Axiss::y);
    EXPECT_TRUE(sync->_IsAffectedToUserSetting);
    // An enumeration is stored as its number, so Axiss::y has to be written back as the same 2
    // that was read.
    Json written = write_fields(sync->type(), sync);
    EXPECT_EQ(written["_ScaleOnAxis"], 2);
}

}  // namespace
}  // namespace tavo
