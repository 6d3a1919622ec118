#include "audiosync/synchronizers.hpp"

#include "platform/core/game_object.hpp"
#include "platform/particles/particle_system.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/world_renderers.hpp"

namespace tavo {

// ---- image fill ----------------------------------------------------------------------------

void SynchronizeImageFill::describe(Describer<SynchronizeImageFill>& d) {
    describe_base(d);
    d.field("BeatAmount", &SynchronizeImageFill::BeatAmount)
        .field("RestAmount", &SynchronizeImageFill::RestAmount)
        .field("Speed", &SynchronizeImageFill::Speed);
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
    d.field("beatSimulation", &SynchronizeParticle::beatSimulation)
        .field("restSimulation", &SynchronizeParticle::restSimulation);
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
    d.field("beatNoice", &SynchronizeParticleNoice::beatNoice)
        .field("restNoice", &SynchronizeParticleNoice::restNoice)
        .field("_beatNoice", &SynchronizeParticleNoice::_beatNoice)
        .field("_restNoice", &SynchronizeParticleNoice::_restNoice);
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
    d.field("beatSize", &SynchronizeParticleSpwamedSize::beatSize)
        .field("restSize", &SynchronizeParticleSpwamedSize::restSize)
        .field("size", &SynchronizeParticleSpwamedSize::size);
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
    d.field("beatSize", &SynchronizeParticleSize::beatSize)
        .field("restSize", &SynchronizeParticleSize::restSize)
        .field("_SelectAxis", &SynchronizeParticleSize::_SelectAxis);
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
    d.field("beatPos", &SynchronizePosition::beatPos)
        .field("restPos", &SynchronizePosition::restPos);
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
    d.field("beatSpeed", &SynchronizeRotation::beatSpeed)
        .field("restSpeed", &SynchronizeRotation::restSpeed)
        .field("speed", &SynchronizeRotation::speed)
        .field("ClockWise", &SynchronizeRotation::ClockWise);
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
    d.field("beatScale", &SynchronizeScale::beatScale)
        .field("restScale", &SynchronizeScale::restScale)
        .field("_ScaleOnAxis", &SynchronizeScale::_ScaleOnAxis);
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
    d.field("IsSynchronizeOffset", &S::IsSynchronizeOffset)
        .field("IsSynchronizeVerticleHorizontalOffset", &S::IsSynchronizeVerticleHorizontalOffset)
        .field("IsSynchronizeRotation", &S::IsSynchronizeRotation)
        .field("IsSynchronizeTwoColor", &S::IsSynchronizeTwoColor)
        .field("IsSynchronizeFourColor", &S::IsSynchronizeFourColor)
        .field("beatOffset", &S::beatOffset)
        .field("restOffset", &S::restOffset)
        .field("VAndHBeatOffset", &S::VAndHBeatOffset)
        .field("VAndHRestOffset", &S::VAndHRestOffset)
        .field("Type", &S::Type)
        .field("beatRotation", &S::beatRotation)
        .field("restRotation", &S::restRotation)
        .field("speed", &S::speed)
        .field("startRotation", &S::startRotation);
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
    d.field("BeatAmount", &SynchronizeUiEffectToneMode::BeatAmount)
        .field("RestAmount", &SynchronizeUiEffectToneMode::RestAmount);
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
    d.field("beatVibration", &SynchronizeVibration::beatVibration)
        .field("restVibration", &SynchronizeVibration::restVibration)
        .field("_currentVibrationAmount", &SynchronizeVibration::_currentVibrationAmount)
        .field("OriginalPosition", &SynchronizeVibration::OriginalPosition);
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
    d.field("beatBrightness", &SynchronizeFlare::beatBrightness)
        .field("restBrightness", &SynchronizeFlare::restBrightness);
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
    d.field("beatIntensity", &SynchronizeLight::beatIntensity)
        .field("restIntensity", &SynchronizeLight::restIntensity)
        .field("_currentIntensityAmount", &SynchronizeLight::_currentIntensityAmount)
        .field("_LigthType", &SynchronizeLight::_LigthType);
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
