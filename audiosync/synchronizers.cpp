#include "audiosync/synchronizers.hpp"

#include "platform/core/game_object.hpp"
#include "platform/particles/particle_system.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/world_renderers.hpp"

namespace tavo {

// ---- image fill ----------------------------------------------------------------------------

void SynchronizeImageFill::describe(Describer<SynchronizeImageFill>& d) {
    describe_base(d);
    d.field("BeatAmount", &SynchronizeImageFill::BeatAmount, "image fill amount on a beat", {0, 1})
        .field("RestAmount", &SynchronizeImageFill::RestAmount, "image fill amount at rest", {0, 1})
        .field("Speed", &SynchronizeImageFill::Speed, "kept for templates; nothing reads it");
    describe_user_setting(d);
}

float* SynchronizeImageFill::fill() {
    auto* image = get_component<Image>();
    return image ? &image->fillAmount : nullptr;
}

void SynchronizeImageFill::OnBeat() {
    SoundSyncer::OnBeat();
    stop_task("ImageFill");
    start_task("ImageFill", move(BeatAmount, [this] { return fill(); }));
}

void SynchronizeImageFill::OnUpdate() {
    SoundSyncer::OnUpdate();
    if (float* value = fill(); value && !m_isBeat) {
        ease(*value, RestAmount);
    }
}

// ---- particle simulation speed -------------------------------------------------------------

void SynchronizeParticle::describe(Describer<SynchronizeParticle>& d) {
    describe_base(d);
    d.field("beatSimulation", &SynchronizeParticle::beatSimulation,
            "particle simulation speed on a beat")
        .field("restSimulation", &SynchronizeParticle::restSimulation,
               "particle simulation speed at rest");
    describe_user_setting(d);
}

float* SynchronizeParticle::simulation_speed() {
    auto* particles = get_component<ParticleSystem>();
    return particles ? &particles->main.simulationSpeed : nullptr;
}

void SynchronizeParticle::OnBeat() {
    SoundSyncer::OnBeat();
    stop_task("ParticleSimmulation");
    start_task("ParticleSimmulation", move(beatSimulation, [this] { return simulation_speed(); }));
}

void SynchronizeParticle::OnUpdate() {
    SoundSyncer::OnUpdate();
    if (float* value = simulation_speed(); value && !m_isBeat) {
        ease(*value, restSimulation);
    }
}

// ---- particle noise ------------------------------------------------------------------------

namespace {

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
    d.field("beatNoice", &SynchronizeParticleNoice::beatNoice, "particle noise strength on a beat")
        .field("restNoice", &SynchronizeParticleNoice::restNoice, "particle noise strength at rest")
        .field("_beatNoice", &SynchronizeParticleNoice::_beatNoice,
               "per-axis noise strength on a beat (x, y, z), for separate axes")
        .field("_restNoice", &SynchronizeParticleNoice::_restNoice,
               "per-axis noise strength at rest (x, y, z), for separate axes");
    describe_user_setting(d);
}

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
            if (auto* now = get_component<ParticleSystem>()) {
                set_axis_strengths(now->noise, current);
            }
            co_await next_frame();
        }
    } else {
        co_await move_steps(target, [this]() -> float* {
            auto* now = get_component<ParticleSystem>();
            return now ? &now->noise.strength : nullptr;
        });
    }
    m_isBeat = false;
}

void SynchronizeParticleNoice::OnBeat() {
    SoundSyncer::OnBeat();
    stop_task("ParticleNoice");
    start_task("ParticleNoice", move_noise(beatNoice, _beatNoice));
}

void SynchronizeParticleNoice::OnUpdate() {
    SoundSyncer::OnUpdate();
    auto* particles = get_component<ParticleSystem>();
    if (!particles || m_isBeat) {
        return;
    }
    if (particles->noise.separateAxes) {
        Vec3 strengths = axis_strengths(particles->noise);
        ease(strengths, _restNoice);
        set_axis_strengths(particles->noise, strengths);
    } else {
        ease(particles->noise.strength, restNoice);
    }
}

// ---- minimum particle size -----------------------------------------------------------------

void SynchronizeParticleSpwamedSize::describe(Describer<SynchronizeParticleSpwamedSize>& d) {
    describe_base(d);
    d.field("beatSize", &SynchronizeParticleSpwamedSize::beatSize,
            "renderer's minimum particle size on a beat")
        .field("restSize", &SynchronizeParticleSpwamedSize::restSize,
               "renderer's minimum particle size at rest")
        .field("size", &SynchronizeParticleSpwamedSize::size, "run-time: the current minimum size");
    describe_user_setting(d);
}

void SynchronizeParticleSpwamedSize::OnBeat() {
    SoundSyncer::OnBeat();
    stop_task("SpwamSize");
    start_task("SpwamSize", move(beatSize, [this] { return &size; }));
}

void SynchronizeParticleSpwamedSize::OnUpdate() {
    auto* particles = get_component<ParticleSystem>();
    if (!particles) {
        return;
    }
    particles->renderer.minParticleSize = size;
    SoundSyncer::OnUpdate();
    if (!m_isBeat) {
        ease(size, restSize);
    }
}

// ---- size over lifetime --------------------------------------------------------------------

void SynchronizeParticleSize::describe(Describer<SynchronizeParticleSize>& d) {
    describe_base(d);
    d.field("beatSize", &SynchronizeParticleSize::beatSize,
            "size-over-lifetime multiplier on a beat")
        .field("restSize", &SynchronizeParticleSize::restSize,
               "size-over-lifetime multiplier at rest")
        .field("_SelectAxis", &SynchronizeParticleSize::_SelectAxis,
               "the multiplier driven: 0 x, 1 y, 2 z, 3 all three", {0, 3});
    describe_user_setting(d);
}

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
    float start[3] = {};
    for (int axis = 0; axis < 3; ++axis) {
        float* value = multiplier(axis);
        if (!value) {
            m_isBeat = false;
            co_return;
        }
        start[axis] = *value;
    }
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
    d.field("beatPos", &SynchronizePosition::beatPos, "local y position on a beat")
        .field("restPos", &SynchronizePosition::restPos, "local y position at rest");
    describe_user_setting(d);
}

void SynchronizePosition::OnBeat() {
    SoundSyncer::OnBeat();
    stop_task("MoveToPosition");
    start_task("MoveToPosition",
               move(beatPos, [this] { return &game_object().transform.local_position.y; }));
}

void SynchronizePosition::OnUpdate() {
    SoundSyncer::OnUpdate();
    if (!m_isBeat) {
        ease(game_object().transform.local_position.y, restPos);
    }
}

// ---- spin ----------------------------------------------------------------------------------

void SynchronizeRotation::describe(Describer<SynchronizeRotation>& d) {
    describe_base(d);
    d.field("beatSpeed", &SynchronizeRotation::beatSpeed,
            "spin speed on a beat, degrees per second")
        .field("restSpeed", &SynchronizeRotation::restSpeed,
               "spin speed at rest, degrees per second")
        .field("speed", &SynchronizeRotation::speed,
               "run-time: the current spin speed about the local z axis")
        .field("ClockWise", &SynchronizeRotation::ClockWise,
               "spin clockwise instead of anticlockwise");
    describe_user_setting(d);
}

void SynchronizeRotation::OnBeat() {
    SoundSyncer::OnBeat();
    stop_task("RotationSpeed");
    start_task("RotationSpeed", move(beatSpeed, [this] { return &speed; }));
}

void SynchronizeRotation::OnUpdate() {
    float turn = speed * frame_time();
    game_object().transform.local_rotation.z += ClockWise ? -turn : turn;
    SoundSyncer::OnUpdate();
    if (!m_isBeat) {
        ease(speed, restSpeed);
    }
}

// ---- scale ---------------------------------------------------------------------------------

void SynchronizeScale::describe(Describer<SynchronizeScale>& d) {
    describe_base(d);
    d.field("beatScale", &SynchronizeScale::beatScale, "local scale on a beat (x, y, z)")
        .field("restScale", &SynchronizeScale::restScale, "local scale at rest (x, y, z)")
        .field("_ScaleOnAxis", &SynchronizeScale::_ScaleOnAxis,
               "the axes scaled: 0 all, 1 x, 2 y, 3 z", {0, 3});
    describe_user_setting(d);
}

// What a step of the move writes: the whole vector, or one axis with the others at rest.
Vec3 SynchronizeScale::on_axis(const Vec3& scale) const {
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
    stop_task("MoveToScale");
    start_task("MoveToScale", move_scale(beatScale));
}

void SynchronizeScale::OnUpdate() {
    SoundSyncer::OnUpdate();
    if (!m_isBeat) {
        ease(game_object().transform.local_scale, restScale);
    }
}

// ---- UI gradient ---------------------------------------------------------------------------

void SynchronizeUIGradient::describe(Describer<SynchronizeUIGradient>& d) {
    describe_base(d);
    using S = SynchronizeUIGradient;
    d.field("IsSynchronizeOffset", &S::IsSynchronizeOffset,
            "the gradient's offset follows the beat")
        .field("IsSynchronizeVerticleHorizontalOffset", &S::IsSynchronizeVerticleHorizontalOffset,
               "the gradient's two-dimensional offset follows the beat")
        .field("IsSynchronizeRotation", &S::IsSynchronizeRotation,
               "the gradient's rotation follows the beat")
        .field("IsSynchronizeTwoColor", &S::IsSynchronizeTwoColor, "kept for templates; no effect")
        .field("IsSynchronizeFourColor", &S::IsSynchronizeFourColor,
               "kept for templates; no effect")
        .field("beatOffset", &S::beatOffset, "gradient offset on a beat", {-1, 1})
        .field("restOffset", &S::restOffset, "gradient offset at rest", {-1, 1})
        .field("VAndHBeatOffset", &S::VAndHBeatOffset,
               "two-dimensional gradient offset on a beat (x, y)")
        .field("VAndHRestOffset", &S::VAndHRestOffset,
               "two-dimensional gradient offset at rest (x, y)")
        .field("Type", &S::Type,
               "rotation kind: 0 spins at a speed, 1 moves between the two angles", {0, 1})
        .field("beatRotation", &S::beatRotation,
               "gradient rotation (or spin speed) on a beat, degrees")
        .field("restRotation", &S::restRotation,
               "gradient rotation (or spin speed) at rest, degrees")
        .field("speed", &S::speed, "run-time: the current spin speed, degrees per second")
        .field("startRotation", &S::startRotation,
               "run-time: the angle a spin wraps to once past 180");
    describe_user_setting(d);
}

void SynchronizeUIGradient::OnBeat() {
    SoundSyncer::OnBeat();
    if (IsSynchronizeOffset) {
        stop_task("UIGradientOffset");
        start_task("UIGradientOffset", move(beatOffset, [this]() -> float* {
                       auto* gradient = get_component<UIGradient>();
                       return gradient ? &gradient->offset : nullptr;
                   }));
    }
    if (IsSynchronizeVerticleHorizontalOffset) {
        stop_task("UIGradientVerticleAndHorizontalOffset");
        start_task("UIGradientVerticleAndHorizontalOffset",
                   move(VAndHBeatOffset, [this]() -> Vec2* {
                       auto* gradient = get_component<UIGradient>();
                       return gradient ? &gradient->offset2d : nullptr;
                   }));
    }
    if (IsSynchronizeRotation) {
        stop_task("UIGradientRotation");
        if (Type == RotationType::Inherent) {
            start_task("UIGradientRotation", move(beatRotation, [this]() -> float* {
                           auto* gradient = get_component<UIGradient>();
                           return gradient ? &gradient->rotation : nullptr;
                       }));
        } else {
            start_task("UIGradientRotation", move(beatRotation, [this] { return &speed; }));
        }
    }
}

void SynchronizeUIGradient::OnUpdate() {
    auto* gradient = get_component<UIGradient>();
    if (!gradient) {
        return;
    }
    if (IsSynchronizeRotation && Type == RotationType::BySpeed) {
        if (gradient->rotation > 180) {
            gradient->rotation = startRotation;
        }
        gradient->rotation += frame_time() * speed;
    }
    SoundSyncer::OnUpdate();
    if (m_isBeat) {
        return;
    }
    if (IsSynchronizeOffset) {
        ease(gradient->offset, restOffset);
    }
    if (IsSynchronizeVerticleHorizontalOffset) {
        ease(gradient->offset2d, VAndHRestOffset);
    }
    if (IsSynchronizeRotation) {
        ease(Type == RotationType::Inherent ? gradient->rotation : speed, restRotation);
    }
}

// ---- UI tone level -------------------------------------------------------------------------

void SynchronizeUiEffectToneMode::describe(Describer<SynchronizeUiEffectToneMode>& d) {
    describe_base(d);
    d.field("BeatAmount", &SynchronizeUiEffectToneMode::BeatAmount,
            "tone level of the UI tone effect on a beat", {0, 1})
        .field("RestAmount", &SynchronizeUiEffectToneMode::RestAmount, "tone level at rest",
               {0, 1});
    describe_user_setting(d);
}

float* SynchronizeUiEffectToneMode::tone_level() {
    auto* tone = get_component<UIToneEffect>();
    return tone ? &tone->toneLevel : nullptr;
}

void SynchronizeUiEffectToneMode::OnBeat() {
    SoundSyncer::OnBeat();
    stop_task("UIEffectToneLevel");
    start_task("UIEffectToneLevel", move(BeatAmount, [this] { return tone_level(); }));
}

void SynchronizeUiEffectToneMode::OnUpdate() {
    SoundSyncer::OnUpdate();
    if (float* value = tone_level(); value && !m_isBeat) {
        ease(*value, RestAmount);
    }
}

// ---- jitter --------------------------------------------------------------------------------

void SynchronizeVibration::describe(Describer<SynchronizeVibration>& d) {
    describe_base(d);
    d.field("beatVibration", &SynchronizeVibration::beatVibration,
            "jitter amplitude around the start position on a beat")
        .field("restVibration", &SynchronizeVibration::restVibration, "jitter amplitude at rest")
        .field("_currentVibrationAmount", &SynchronizeVibration::_currentVibrationAmount,
               "run-time: the current jitter amplitude")
        .field("OriginalPosition", &SynchronizeVibration::OriginalPosition,
               "run-time: the local position the jitter is around");
    describe_user_setting(d);
}

void SynchronizeVibration::OnStart() {
    OriginalPosition = game_object().transform.local_position;
}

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
    stop_task("ObjectVibration");
    start_task("ObjectVibration", move(beatVibration, [this] { return &_currentVibrationAmount; }));
}

void SynchronizeVibration::OnUpdate() {
    Vec3& position = game_object().transform.local_position;
    Vec3 jitter = inside_unit_sphere() * _currentVibrationAmount;
    position = {OriginalPosition.x + jitter.x, OriginalPosition.y + jitter.y, position.z};
    SoundSyncer::OnUpdate();
    if (!m_isBeat) {
        ease(_currentVibrationAmount, restVibration);
    }
}

// ---- lens flare ----------------------------------------------------------------------------

void SynchronizeFlare::describe(Describer<SynchronizeFlare>& d) {
    describe_base(d);
    d.field("beatBrightness", &SynchronizeFlare::beatBrightness, "lens flare brightness on a beat")
        .field("restBrightness", &SynchronizeFlare::restBrightness,
               "lens flare brightness at rest");
    describe_user_setting(d);
}

float* SynchronizeFlare::brightness() {
    auto* flare = get_component<LensFlare>();
    return flare ? &flare->brightness : nullptr;
}

void SynchronizeFlare::OnBeat() {
    SoundSyncer::OnBeat();
    stop_task("FlareBrightness");
    start_task("FlareBrightness", move(beatBrightness, [this] { return brightness(); }));
}

void SynchronizeFlare::OnUpdate() {
    SoundSyncer::OnUpdate();
    if (float* value = brightness(); value && !m_isBeat) {
        ease(*value, restBrightness);
    }
}

// ---- light intensity -----------------------------------------------------------------------

void SynchronizeLight::describe(Describer<SynchronizeLight>& d) {
    describe_base(d);
    d.field("beatIntensity", &SynchronizeLight::beatIntensity, "light intensity on a beat")
        .field("restIntensity", &SynchronizeLight::restIntensity, "light intensity at rest")
        .field("_currentIntensityAmount", &SynchronizeLight::_currentIntensityAmount,
               "kept for templates; nothing reads it")
        .field("_LigthType", &SynchronizeLight::_LigthType,
               "the light driven: 0 a 2D light, 1 a 3D light", {0, 1});
    describe_user_setting(d);
}

float* SynchronizeLight::intensity() {
    if (_LigthType == LightType::_3D) {
        auto* light = get_component<Light>();
        return light ? &light->intensity : nullptr;
    }
    auto* light = get_component<Light2D>();
    return light ? &light->intensity : nullptr;
}

void SynchronizeLight::OnBeat() {
    SoundSyncer::OnBeat();
    stop_task("LightIntensity");
    start_task("LightIntensity", move(beatIntensity, [this] { return intensity(); }));
}

void SynchronizeLight::OnUpdate() {
    SoundSyncer::OnUpdate();
    if (float* value = intensity(); value && !m_isBeat) {
        ease(*value, restIntensity);
    }
}

}  // namespace tavo
