/*
 * Moves properties of an object, such as fill amount, height, scale or light intensity, to a beat
 * value and back to a rest value. The BeatRest constants tie a frame-task name and two fields to
 * the value they drive; OnBeat starts a move, and OnUpdate runs the shared detector and then eases
 * toward rest. Moves and easing take turns through m_isBeat, which a move clears as it ends.
 * Noise, size over lifetime and scale have moves of their own, because they can write several axes
 * or a chosen one.
 */
#include "audiosync/synchronizers.hpp"

#include "platform/core/game_object.hpp"
#include "platform/particles/particle_system.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/world_renderers.hpp"

namespace tavo {

// ---- the beat/rest pairs -------------------------------------------------------------------
// Each synchronizer's pairs: frame-task name, beat field, rest field, and the value it drives.

namespace {

// Looks the component up again on every call, so a part added or removed during a move is noticed
// at the next step.
template <class Part, class T>
Part* part_of(T& self) {
    return self.template get_component<Part>();
}

// The lambdas in these pairs capture nothing, which lets them convert to the plain function
// pointer that BeatRest stores. Whatever they need has to come from `self`.
constexpr BeatRest<SynchronizeImageFill, float> image_fill{
    "ImageFill", &SynchronizeImageFill::BeatAmount, &SynchronizeImageFill::RestAmount,
    [](SynchronizeImageFill& self) -> float* {
        auto* image = part_of<Image>(self);
        return image ? &image->fillAmount : nullptr;
    }};

constexpr BeatRest<SynchronizeParticle, float> simulation_speed{
    "ParticleSimmulation", &SynchronizeParticle::beatSimulation,
    &SynchronizeParticle::restSimulation, [](SynchronizeParticle& self) -> float* {
        auto* particles = part_of<ParticleSystem>(self);
        return particles ? &particles->main.simulationSpeed : nullptr;
    }};

constexpr BeatRest<SynchronizeParticleNoice, float> noise_strength{
    "ParticleNoice", &SynchronizeParticleNoice::beatNoice, &SynchronizeParticleNoice::restNoice,
    [](SynchronizeParticleNoice& self) -> float* {
        auto* particles = part_of<ParticleSystem>(self);
        return particles ? &particles->noise.strength : nullptr;
    }};

// Drives the synchronizer's own `size` field, so the target is never null; OnUpdate is what
// carries the value to the renderer.
constexpr BeatRest<SynchronizeParticleSpwamedSize, float> spawned_size{
    "SpwamSize", &SynchronizeParticleSpwamedSize::beatSize,
    &SynchronizeParticleSpwamedSize::restSize,
    [](SynchronizeParticleSpwamedSize& self) -> float* { return &self.size; }};

// Only the local y is driven, so x and z stay free for other code to move.
constexpr BeatRest<SynchronizePosition, float> height{
    "MoveToPosition", &SynchronizePosition::beatPos, &SynchronizePosition::restPos,
    [](SynchronizePosition& self) -> float* {
        return &self.game_object().transform.local_position.y;
    }};

constexpr BeatRest<SynchronizeRotation, float> spin_speed{
    "RotationSpeed", &SynchronizeRotation::beatSpeed, &SynchronizeRotation::restSpeed,
    [](SynchronizeRotation& self) -> float* { return &self.speed; }};

// OnBeat borrows just the task name from this pair, since move_scale does the beat; the rest
// easing uses the whole pair.
constexpr BeatRest<SynchronizeScale, Vec3> scale{
    "MoveToScale", &SynchronizeScale::beatScale, &SynchronizeScale::restScale,
    [](SynchronizeScale& self) -> Vec3* { return &self.game_object().transform.local_scale; }};

constexpr BeatRest<SynchronizeUIGradient, float> gradient_offset{
    "UIGradientOffset", &SynchronizeUIGradient::beatOffset, &SynchronizeUIGradient::restOffset,
    [](SynchronizeUIGradient& self) -> float* {
        auto* gradient = part_of<UIGradient>(self);
        return gradient ? &gradient->offset : nullptr;
    }};

constexpr BeatRest<SynchronizeUIGradient, Vec2> gradient_offset_2d{
    "UIGradientVerticleAndHorizontalOffset", &SynchronizeUIGradient::VAndHBeatOffset,
    &SynchronizeUIGradient::VAndHRestOffset, [](SynchronizeUIGradient& self) -> Vec2* {
        auto* gradient = part_of<UIGradient>(self);
        return gradient ? &gradient->offset2d : nullptr;
    }};

// The gradient's own rotation (Inherent), or its spin speed (BySpeed).
constexpr BeatRest<SynchronizeUIGradient, float> gradient_rotation{
    "UIGradientRotation", &SynchronizeUIGradient::beatRotation,
    &SynchronizeUIGradient::restRotation, [](SynchronizeUIGradient& self) -> float* {
        auto* gradient = part_of<UIGradient>(self);
        return gradient ? &gradient->rotation : nullptr;
    }};

// Shares its task name with gradient_rotation, so if Type changes between beats the next move
// stops the one still running under the other type.
constexpr BeatRest<SynchronizeUIGradient, float> gradient_spin{
    "UIGradientRotation", &SynchronizeUIGradient::beatRotation,
    &SynchronizeUIGradient::restRotation,
    [](SynchronizeUIGradient& self) -> float* { return &self.speed; }};

constexpr BeatRest<SynchronizeUiEffectToneMode, float> tone_level{
    "UIEffectToneLevel", &SynchronizeUiEffectToneMode::BeatAmount,
    &SynchronizeUiEffectToneMode::RestAmount, [](SynchronizeUiEffectToneMode& self) -> float* {
        auto* tone = part_of<UIToneEffect>(self);
        return tone ? &tone->toneLevel : nullptr;
    }};

constexpr BeatRest<SynchronizeVibration, float> jitter{
    "ObjectVibration", &SynchronizeVibration::beatVibration, &SynchronizeVibration::restVibration,
    [](SynchronizeVibration& self) -> float* { return &self._currentVibrationAmount; }};

constexpr BeatRest<SynchronizeFlare, float> brightness{
    "FlareBrightness", &SynchronizeFlare::beatBrightness, &SynchronizeFlare::restBrightness,
    [](SynchronizeFlare& self) -> float* {
        auto* flare = part_of<LensFlare>(self);
        return flare ? &flare->brightness : nullptr;
    }};

// _LigthType is read on every call, so changing it redirects the next step or easing to the other
// kind of light. An object without that kind gives null and nothing is written.
constexpr BeatRest<SynchronizeLight, float> intensity{
    "LightIntensity", &SynchronizeLight::beatIntensity, &SynchronizeLight::restIntensity,
    [](SynchronizeLight& self) -> float* {
        if (self._LigthType == LightType::_3D) {
            auto* light = part_of<Light>(self);
            return light ? &light->intensity : nullptr;
        }
        auto* light = part_of<Light2D>(self);
        return light ? &light->intensity : nullptr;
    }};

}  // namespace

// ---- image fill ----------------------------------------------------------------------------

void SynchronizeImageFill::describe(Describer<SynchronizeImageFill>& d) {
    describe_base(d);
    d.TAVO_FIELD(BeatAmount, "image fill amount on a beat", {0, 1})
        .TAVO_FIELD(RestAmount, "image fill amount at rest", {0, 1})
        .TAVO_FIELD(Speed, "kept for templates; nothing reads it");
    describe_user_setting(d);
}

void SynchronizeImageFill::OnBeat() {
    SoundSyncer::OnBeat();
    beat_move(image_fill);
}

// The detector runs first, so rest_ease sees m_isBeat as this frame leaves it and keeps off a
// value that a beat is moving. The easing covers a share of the remaining gap each frame, so it is
// quick at first and slows near the rest value.
void SynchronizeImageFill::OnUpdate() {
    SoundSyncer::OnUpdate();
    rest_ease(image_fill);
}

// ---- particle simulation speed -------------------------------------------------------------

void SynchronizeParticle::describe(Describer<SynchronizeParticle>& d) {
    describe_base(d);
    d.TAVO_FIELD(beatSimulation, "particle simulation speed on a beat")
        .TAVO_FIELD(restSimulation, "particle simulation speed at rest");
    describe_user_setting(d);
}

void SynchronizeParticle::OnBeat() {
    SoundSyncer::OnBeat();
    beat_move(simulation_speed);
}

void SynchronizeParticle::OnUpdate() {
    SoundSyncer::OnUpdate();
    rest_ease(simulation_speed);
}

// ---- particle noise ------------------------------------------------------------------------

namespace {

// Packs the three separate strengths into a vector so that the vector forms of lerp and same can
// serve them.
Vec3 axis_strengths(const NoiseModule& noise) {
    return {noise.strengthX, noise.strengthY, noise.strengthZ};
}

void set_axis_strengths(NoiseModule& noise, const Vec3& value) {
    noise.strengthX = value.x;
    noise.strengthY = value.y;
    noise.strengthZ = value.z;
}

}  // namespace

void SynchronizeParticleNoice::describe(Describer<SynchronizeParticleNoice>& d) {
    describe_base(d);
    d.TAVO_FIELD(beatNoice, "particle noise strength on a beat")
        .TAVO_FIELD(restNoice, "particle noise strength at rest")
        .TAVO_FIELD(_beatNoice, "per-axis noise strength on a beat (x, y, z), for separate axes")
        .TAVO_FIELD(_restNoice, "per-axis noise strength at rest (x, y, z), for separate axes");
    describe_user_setting(d);
}

// Takes both targets by value, since which one applies is known only once the particle system has
// been looked at. Every way out clears m_isBeat; if one did not, the easing would stay off until
// another move ended.
Task SynchronizeParticleNoice::move_noise(float target, Vec3 target_per_axis) {
    auto* particles = get_component<ParticleSystem>();
    if (!particles) {
        m_isBeat = false;
        co_return;
    }
    // The switch at the start of the move decides which strengths it drives.
    if (particles->noise.separateAxes) {
        Vec3 start = axis_strengths(particles->noise);
        Vec3 current = start;
        float elapsed = 0;
        while (!sync::same(current, target_per_axis)) {
            current = sync::move_step(start, target_per_axis, step_parameter(elapsed));
            elapsed += frame_time();
            // Fetched again after each wait, because a pointer kept across frames could outlive
            // the component. While it is missing the clock still runs, so the loop ends on time.
            if (auto* now = get_component<ParticleSystem>()) {
                set_axis_strengths(now->noise, current);
            }
            co_await next_frame();
        }
    } else {
        // move_steps rather than move, because m_isBeat is cleared below for both branches.
        co_await move_steps(target, [this] { return noise_strength.target(*this); });
    }
    m_isBeat = false;
}

void SynchronizeParticleNoice::OnBeat() {
    SoundSyncer::OnBeat();
    // The strength moves as the pair does, or each axis when the noise has separate axes.
    stop_task(noise_strength.task);
    start_task(noise_strength.task, move_noise(beatNoice, _beatNoice));
}

void SynchronizeParticleNoice::OnUpdate() {
    SoundSyncer::OnUpdate();
    auto* particles = get_component<ParticleSystem>();
    if (!particles || m_isBeat) {
        return;
    }
    // Unlike a running move, the easing follows the switch as it is on this frame.
    if (particles->noise.separateAxes) {
        Vec3 strengths = axis_strengths(particles->noise);
        ease(strengths, _restNoice);
        // The strengths were eased in a local copy, so they have to be written back.
        set_axis_strengths(particles->noise, strengths);
    } else {
        rest_ease(noise_strength);
    }
}

// ---- minimum particle size -----------------------------------------------------------------

void SynchronizeParticleSpwamedSize::describe(Describer<SynchronizeParticleSpwamedSize>& d) {
    describe_base(d);
    d.TAVO_FIELD(beatSize, "renderer's minimum particle size on a beat")
        .TAVO_FIELD(restSize, "renderer's minimum particle size at rest")
        .TAVO_FIELD(size, "run-time: the current minimum size");
    describe_user_setting(d);
}

void SynchronizeParticleSpwamedSize::OnBeat() {
    SoundSyncer::OnBeat();
    beat_move(spawned_size);
}

// The renderer gets the size before the detector and the easing run, so this frame's easing shows
// on the next update. Without a particle system it returns before the detector, so no beat is
// detected and `size` does not ease.
void SynchronizeParticleSpwamedSize::OnUpdate() {
    auto* particles = get_component<ParticleSystem>();
    if (!particles) {
        return;
    }
    particles->renderer.minParticleSize = size;
    SoundSyncer::OnUpdate();
    rest_ease(spawned_size);
}

// ---- size over lifetime --------------------------------------------------------------------

void SynchronizeParticleSize::describe(Describer<SynchronizeParticleSize>& d) {
    describe_base(d);
    d.TAVO_FIELD(beatSize, "size-over-lifetime multiplier on a beat")
        .TAVO_FIELD(restSize, "size-over-lifetime multiplier at rest")
        .TAVO_FIELD(_SelectAxis, "the multiplier driven: 0 x, 1 y, 2 z, 3 all three", {0, 3});
    describe_user_setting(d);
}

// Axis numbers 0 to 2 match x, y and z of the Axis enum; any other number gives null, as a missing
// particle system does, and callers then write nothing. The pointer reaches into the component, so
// callers ask again after each wait instead of keeping it.
float* SynchronizeParticleSize::multiplier(int axis) {
    auto* particles = get_component<ParticleSystem>();
    if (!particles) {
        return nullptr;
    }
    SizeOverLifetimeModule& module = particles->sizeOverLifetime;
    switch (axis) {
        case 0:
            return &module.xMultiplier;
        case 1:
            return &module.yMultiplier;
        case 2:
            return &module.zMultiplier;
        default:
            return nullptr;
    }
}

// x over the move's duration, then y, then z, with one clock for all three: once x has
// arrived the clock is past the duration, so y and z each arrive in one step.
Task SynchronizeParticleSize::move_each_axis(float target) {
    // All three starts are read before anything moves, so a missing particle system ends the beat
    // without a write.
    float start[3] = {};
    for (int axis = 0; axis < 3; ++axis) {
        float* value = multiplier(axis);
        if (!value) {
            m_isBeat = false;
            co_return;
        }
        start[axis] = *value;
    }
    // Declared outside the axis loop on purpose. With timeToBeat 0.025 and 0.01 second frames, x
    // is written at 0, 0.4, 0.8 and 1.2 of the move; y then begins at 1.6 and lands in one step,
    // and z follows a frame later. If x already equals the target its loop is skipped, and y takes
    // the full duration instead.
    float elapsed = 0;
    for (int axis = 0; axis < 3; ++axis) {
        float current = start[axis];
        while (!sync::same(current, target)) {
            current = sync::move_step(start[axis], target, step_parameter(elapsed));
            elapsed += frame_time();
            if (float* value = multiplier(axis)) {
                *value = current;
            }
            co_await next_frame();
        }
    }
    m_isBeat = false;
}

void SynchronizeParticleSize::OnBeat() {
    SoundSyncer::OnBeat();
    stop_task("ParticleSimmulation");
    if (_SelectAxis == Axis::XYZ) {
        start_task("ParticleSimmulation", move_each_axis(beatSize));
    } else {
        // The axis is copied into the lambda, so a move finishes on the axis it began with even if
        // _SelectAxis changes meanwhile.
        int axis = static_cast<int>(_SelectAxis);
        start_task("ParticleSimmulation",
                   move(beatSize, [this, axis] { return multiplier(axis); }));
    }
}

void SynchronizeParticleSize::OnUpdate() {
    SoundSyncer::OnUpdate();
    if (m_isBeat) {
        return;
    }
    if (_SelectAxis == Axis::XYZ) {
        // At rest the three axes ease together, not in turn as they do on a beat.
        for (int axis = 0; axis < 3; ++axis) {
            if (float* value = multiplier(axis)) {
                ease(*value, restSize);
            }
        }
    } else if (float* value = multiplier(static_cast<int>(_SelectAxis))) {
        ease(*value, restSize);
    }
}

// ---- local height --------------------------------------------------------------------------

void SynchronizePosition::describe(Describer<SynchronizePosition>& d) {
    describe_base(d);
    d.TAVO_FIELD(beatPos, "local y position on a beat")
        .TAVO_FIELD(restPos, "local y position at rest");
    describe_user_setting(d);
}

void SynchronizePosition::OnBeat() {
    SoundSyncer::OnBeat();
    beat_move(height);
}

void SynchronizePosition::OnUpdate() {
    SoundSyncer::OnUpdate();
    rest_ease(height);
}

// ---- spin ----------------------------------------------------------------------------------

void SynchronizeRotation::describe(Describer<SynchronizeRotation>& d) {
    describe_base(d);
    d.TAVO_FIELD(beatSpeed, "spin speed on a beat, degrees per second")
        .TAVO_FIELD(restSpeed, "spin speed at rest, degrees per second")
        .TAVO_FIELD(speed, "run-time: the current spin speed about the local z axis")
        .TAVO_FIELD(ClockWise, "spin clockwise instead of anticlockwise");
    describe_user_setting(d);
}

void SynchronizeRotation::OnBeat() {
    SoundSyncer::OnBeat();
    beat_move(spin_speed);
}

// The turn uses the speed left by the previous frame's easing or by the beat move, before the
// detector runs. Scaling by frame time keeps the rate independent of frame length: 90 degrees per
// second over 0.02 seconds adds 1.8 degrees, or takes them away with ClockWise.
void SynchronizeRotation::OnUpdate() {
    float turn = speed * frame_time();
    game_object().transform.local_rotation.z += ClockWise ? -turn : turn;
    SoundSyncer::OnUpdate();
    rest_ease(spin_speed);
}

// ---- scale ---------------------------------------------------------------------------------

void SynchronizeScale::describe(Describer<SynchronizeScale>& d) {
    describe_base(d);
    d.TAVO_FIELD(beatScale, "local scale on a beat (x, y, z)")
        .TAVO_FIELD(restScale, "local scale at rest (x, y, z)")
        .TAVO_FIELD(_ScaleOnAxis, "the axes scaled: 0 all, 1 x, 2 y, 3 z", {0, 3});
    describe_user_setting(d);
}

// What a step of the move writes: the whole vector, or one axis with the others at rest.
Vec3 SynchronizeScale::on_axis(const Vec3& scale) const {
    // With x selected, a rest scale of (1, 1, 1) and a step of (1.5, 1.5, 1.5), the result is
    // (1.5, 1, 1). A stored value outside the enum counts as all axes.
    switch (_ScaleOnAxis) {
        case Axiss::x:
            return {scale.x, restScale.y, restScale.z};
        case Axiss::y:
            return {restScale.x, scale.y, restScale.z};
        case Axiss::z:
            return {restScale.x, restScale.y, scale.z};
        case Axiss::All:
        default:
            return scale;
    }
}

// Progress is kept in `current`, not read back from the transform: with one axis selected the
// transform holds rest values on the other two, so comparing it with the target might never
// succeed. Those two axes go to rest on the first step, without easing.
Task SynchronizeScale::move_scale(Vec3 target) {
    Vec3 start = game_object().transform.local_scale;
    Vec3 current = start;
    float elapsed = 0;
    while (!sync::same(current, target)) {
        current = sync::move_step(start, target, step_parameter(elapsed));
        elapsed += frame_time();
        game_object().transform.local_scale = on_axis(current);
        co_await next_frame();
    }
    m_isBeat = false;
}

void SynchronizeScale::OnBeat() {
    SoundSyncer::OnBeat();
    // The move writes one axis or all of them, so it has steps of its own.
    stop_task(scale.task);
    start_task(scale.task, move_scale(beatScale));
}

void SynchronizeScale::OnUpdate() {
    SoundSyncer::OnUpdate();
    // Eases the whole vector whatever axis is selected.
    rest_ease(scale);
}

// ---- UI gradient ---------------------------------------------------------------------------

void SynchronizeUIGradient::describe(Describer<SynchronizeUIGradient>& d) {
    describe_base(d);
    describe_gradient_settings(d)
        .TAVO_FIELD(speed, "run-time: the current spin speed, degrees per second")
        .TAVO_FIELD(startRotation, "run-time: the angle a spin wraps to once past 180");
    describe_user_setting(d);
}

// The pairs that are switched on run side by side, since offset, 2D offset and rotation have
// separate task names. For rotation, Inherent moves the angle itself, while BySpeed moves `speed`,
// which OnUpdate turns into an angle.
void SynchronizeUIGradient::OnBeat() {
    SoundSyncer::OnBeat();
    if (IsSynchronizeOffset) {
        beat_move(gradient_offset);
    }
    if (IsSynchronizeVerticleHorizontalOffset) {
        beat_move(gradient_offset_2d);
    }
    if (IsSynchronizeRotation) {
        beat_move(Type == RotationType::Inherent ? gradient_rotation : gradient_spin);
    }
}

void SynchronizeUIGradient::OnUpdate() {
    // Without a gradient it returns before the detector, so no beat is detected.
    auto* gradient = get_component<UIGradient>();
    if (!gradient) {
        return;
    }
    if (IsSynchronizeRotation && Type == RotationType::BySpeed) {
        // The test comes before the turn, so the angle can stand above 180 for a frame, and the
        // excess is dropped, not carried over. At 100 degrees per second and 0.02 second frames,
        // 179 becomes 181; with startRotation -180 the next frame gives -178.
        if (gradient->rotation > 180) {
            gradient->rotation = startRotation;
        }
        gradient->rotation += frame_time() * speed;
    }
    SoundSyncer::OnUpdate();
    // rest_ease would skip by itself during a beat; leaving here saves its component lookups.
    if (m_isBeat) {
        return;
    }
    if (IsSynchronizeOffset) {
        rest_ease(gradient_offset);
    }
    if (IsSynchronizeVerticleHorizontalOffset) {
        rest_ease(gradient_offset_2d);
    }
    if (IsSynchronizeRotation) {
        rest_ease(Type == RotationType::Inherent ? gradient_rotation : gradient_spin);
    }
}

// ---- UI tone level -------------------------------------------------------------------------

void SynchronizeUiEffectToneMode::describe(Describer<SynchronizeUiEffectToneMode>& d) {
    describe_base(d);
    d.TAVO_FIELD(BeatAmount, "tone level of the UI tone effect on a beat", {0, 1})
        .TAVO_FIELD(RestAmount, "tone level at rest", {0, 1});
    describe_user_setting(d);
}

void SynchronizeUiEffectToneMode::OnBeat() {
    SoundSyncer::OnBeat();
    beat_move(tone_level);
}

void SynchronizeUiEffectToneMode::OnUpdate() {
    SoundSyncer::OnUpdate();
    rest_ease(tone_level);
}

// ---- jitter --------------------------------------------------------------------------------

void SynchronizeVibration::describe(Describer<SynchronizeVibration>& d) {
    describe_base(d);
    d.TAVO_FIELD(beatVibration, "jitter amplitude around the start position on a beat")
        .TAVO_FIELD(restVibration, "jitter amplitude at rest")
        .TAVO_FIELD(_currentVibrationAmount, "run-time: the current jitter amplitude")
        .TAVO_FIELD(OriginalPosition, "run-time: the local position the jitter is around");
    describe_user_setting(d);
}

// Has to be read before the first jitter is applied, or the jitter would centre on a displaced
// point.
void SynchronizeVibration::OnStart() {
    OriginalPosition = game_object().transform.local_position;
}

// Draws points in the cube from -1 to 1 and keeps the first that falls in the unit ball, which
// spreads them evenly through it. (0.9, 0.9, 0) has a squared length of 1.62 and is drawn again;
// (0.5, 0.5, 0.5) has 0.75 and is kept. The ball fills about 52% of the cube, so two tries are
// usual.
Vec3 SynchronizeVibration::inside_unit_sphere() {
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    while (true) {
        Vec3 point{coordinate(random_), coordinate(random_), coordinate(random_)};
        if (point.x * point.x + point.y * point.y + point.z * point.z <= 1.0f) {
            return point;
        }
    }
}

void SynchronizeVibration::OnBeat() {
    SoundSyncer::OnBeat();
    beat_move(jitter);
}

// The offset is added to OriginalPosition and not to the current position, so the jitter never
// drifts, but x and y set by other code are overwritten. z keeps its present value. With amplitude
// 5, the point (0.6, -0.2, 0.3) shifts x by 3 and y by -1; amplitude 0 puts the object back on its
// start x and y.
void SynchronizeVibration::OnUpdate() {
    Vec3& position = game_object().transform.local_position;
    Vec3 offset = inside_unit_sphere() * _currentVibrationAmount;
    position = {OriginalPosition.x + offset.x, OriginalPosition.y + offset.y, position.z};
    SoundSyncer::OnUpdate();
    rest_ease(jitter);
}

// ---- lens flare ----------------------------------------------------------------------------

void SynchronizeFlare::describe(Describer<SynchronizeFlare>& d) {
    describe_base(d);
    d.TAVO_FIELD(beatBrightness, "lens flare brightness on a beat")
        .TAVO_FIELD(restBrightness, "lens flare brightness at rest");
    describe_user_setting(d);
}

void SynchronizeFlare::OnBeat() {
    SoundSyncer::OnBeat();
    beat_move(brightness);
}

void SynchronizeFlare::OnUpdate() {
    SoundSyncer::OnUpdate();
    // Does nothing while the object has no lens flare, since the pair's target is then null.
    rest_ease(brightness);
}

// ---- light intensity -----------------------------------------------------------------------

void SynchronizeLight::describe(Describer<SynchronizeLight>& d) {
    describe_base(d);
    d.TAVO_FIELD(beatIntensity, "light intensity on a beat")
        .TAVO_FIELD(restIntensity, "light intensity at rest")
        .TAVO_FIELD(_currentIntensityAmount, "kept for templates; nothing reads it")
        .TAVO_FIELD(_LigthType, "the light driven: 0 a 2D light, 1 a 3D light", {0, 1});
    describe_user_setting(d);
}

void SynchronizeLight::OnBeat() {
    SoundSyncer::OnBeat();
    // The move looks the light up at each step; if there is none when it starts, it ends at once
    // and clears m_isBeat.
    beat_move(intensity);
}

void SynchronizeLight::OnUpdate() {
    SoundSyncer::OnUpdate();
    rest_ease(intensity);
}

}  // namespace tavo
