/*
 * Declares one component class per animated property, each handing itself to the Synchronizer base
 * as a template argument. Every class pairs public beat settings with rest settings, names itself
 * in type_name, lists its stored fields in describe, and overrides OnBeat and OnUpdate, so a beat
 * and a frame are the two ways in. Private Task members are the moves that need more than one
 * value or axis. State that must last between frames, such as a running speed or a centre
 * position, sits beside the settings. The gradient's settings are described by a shared template,
 * because a second type stores the same list.
 */
#pragma once
// The synchronizers that drive one property of their own object: on a beat a short move to the
// beat value, between beats an easing back to the rest value.
#include <random>
#include <string>
#include <string_view>

#include "audiosync/sound_syncer.hpp"

namespace tavo {

class SynchronizeImageFill : public Synchronizer<SynchronizeImageFill> {
  public:
    // Stored templates name a component type by this string, as the archive benchmark does with
    // Bench.SpriteHolder. Renaming the C++ class must therefore leave the string as it is, or
    // saved templates no longer match; the same holds for the classes below.
    static constexpr std::string_view type_name = "AudioSynchronizer.SynchronizeImageFill";

    // Both default to 0, so the beat and rest targets are equal until one is set.
    float BeatAmount = 0;
    float RestAmount = 0;
    std::string Speed;  // kept for templates; nothing reads it

    static void describe(Describer<SynchronizeImageFill>& d);
    void OnBeat() override;
    void OnUpdate() override;
    // The empty override replaces the base's OnStart for this class, so nothing runs at start
    // here.
    void OnStart() override {}
};

class SynchronizeParticle : public Synchronizer<SynchronizeParticle> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.SynchronizeParticle";

    float beatSimulation = 0;
    float restSimulation = 0;

    static void describe(Describer<SynchronizeParticle>& d);
    void OnBeat() override;
    void OnUpdate() override;
};

class SynchronizeParticleNoice : public Synchronizer<SynchronizeParticleNoice> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.SynchronizeParticleNoice";

    float beatNoice = 0;
    float restNoice = 0;
    Vec3 _beatNoice;
    Vec3 _restNoice;

    static void describe(Describer<SynchronizeParticleNoice>& d);
    void OnBeat() override;
    void OnUpdate() override;

  private:
    // Takes a target of each shape, one number and one value per axis, so a single move can serve
    // both pairs of fields.
    Task move_noise(float target, Vec3 target_per_axis);
};

class SynchronizeParticleSpwamedSize : public Synchronizer<SynchronizeParticleSpwamedSize> {
  public:
    static constexpr std::string_view type_name =
        "AudioSynchronizer.SynchronizeParticleSpwamedSize";

    float beatSize = 0;
    float restSize = 0;
    // It starts at 0 whatever restSize is.
    float size = 0;  // the current value, written to the renderer every frame

    static void describe(Describer<SynchronizeParticleSpwamedSize>& d);
    void OnBeat() override;
    void OnUpdate() override;
};

class SynchronizeParticleSize : public Synchronizer<SynchronizeParticleSize> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.SynchronizeParticleSize";

    float beatSize = 0;
    float restSize = 0;
    // One beatSize and one restSize serve whichever axes are picked here; with Axis::XYZ the three
    // axes share the same target.
    Axis _SelectAxis = Axis::x;

    static void describe(Describer<SynchronizeParticleSize>& d);
    void OnBeat() override;
    void OnUpdate() override;

  private:
    // Returning a pointer lets the move read the current value and write the new one in the same
    // place.
    float* multiplier(int axis);
    Task move_each_axis(float target);
};

class SynchronizePosition : public Synchronizer<SynchronizePosition> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.SynchronizePosition";

    float beatPos = 0;
    float restPos = 0;

    static void describe(Describer<SynchronizePosition>& d);
    void OnBeat() override;
    void OnUpdate() override;
};

class SynchronizeRotation : public Synchronizer<SynchronizeRotation> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.SynchronizeRotation";

    // These are spin speeds, not angles: the speed is what moves between them, and the angle
    // builds up from it. At 90 degrees per second and 30 frames per second, one frame turns the
    // object by 3 degrees.
    float beatSpeed = 0;
    float restSpeed = 0;
    float speed = 0;  // degrees per second about the local z axis
    bool ClockWise = false;

    static void describe(Describer<SynchronizeRotation>& d);
    void OnBeat() override;
    void OnUpdate() override;
};

class SynchronizeScale : public Synchronizer<SynchronizeScale> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.SynchronizeScale";

    // Unlike the zero defaults elsewhere, these already differ, so an untouched component swells
    // by one percent on a beat.
    Vec3 beatScale{1.01f, 1.01f, 1.01f};
    Vec3 restScale{1, 1, 1};
    Axiss _ScaleOnAxis = Axiss::All;

    static void describe(Describer<SynchronizeScale>& d);
    void OnBeat() override;
    void OnUpdate() override;

  private:
    Task move_scale(Vec3 target);
    // Const and returned by value, so fitting a scale to _ScaleOnAxis leaves beatScale and
    // restScale as they were set.
    Vec3 on_axis(const Vec3& scale) const;
};

class SynchronizeUIGradient : public Synchronizer<SynchronizeUIGradient> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.SynchronizeUIGradient";

    // The three working flags are independent and start false, so a newly added component drives
    // nothing until at least one is set.
    bool IsSynchronizeOffset = false;
    bool IsSynchronizeVerticleHorizontalOffset = false;
    bool IsSynchronizeRotation = false;
    bool IsSynchronizeTwoColor = false;   // no effect
    bool IsSynchronizeFourColor = false;  // no effect
    float beatOffset = 0;
    float restOffset = 0;
    Vec2 VAndHBeatOffset;
    Vec2 VAndHRestOffset;
    // Decides how beatRotation and restRotation are read. A beatRotation of 90 is a spin of 90
    // degrees per second with BySpeed, but an angle of 90 degrees with the other kind.
    RotationType Type = RotationType::BySpeed;
    float beatRotation = 0;
    float restRotation = 0;
    float speed = 0;             // spin speed with BySpeed, degrees per second
    // From 180 to -180 is a full turn, so the default wrap cannot be seen. A start of 0 would make
    // the gradient jump by half a turn.
    float startRotation = -180;  // where the spin wraps to once past 180

    static void describe(Describer<SynchronizeUIGradient>& d);
    void OnBeat() override;
    void OnUpdate() override;
};

// The gradient's beat and rest settings, in their stored order: the synchronizer and the add-in
// that hands them on store the same fields under the same names.
template <class T>
Describer<T>& describe_gradient_settings(Describer<T>& d) {
    // T needs members with exactly these names. The describer is returned so that a caller can
    // chain fields of its own, such as speed and startRotation, which are not in this list. Type
    // is stored as a number, so the order of RotationType's values is part of the stored format.
    return d.TAVO_FIELD(IsSynchronizeOffset, "the gradient's offset follows the beat")
        .TAVO_FIELD(IsSynchronizeVerticleHorizontalOffset,
                    "the gradient's two-dimensional offset follows the beat")
        .TAVO_FIELD(IsSynchronizeRotation, "the gradient's rotation follows the beat")
        .TAVO_FIELD(IsSynchronizeTwoColor, "kept for templates; no effect")
        .TAVO_FIELD(IsSynchronizeFourColor, "kept for templates; no effect")
        .TAVO_FIELD(beatOffset, "gradient offset on a beat", {-1, 1})
        .TAVO_FIELD(restOffset, "gradient offset at rest", {-1, 1})
        .TAVO_FIELD(VAndHBeatOffset, "two-dimensional gradient offset on a beat (x, y)")
        .TAVO_FIELD(VAndHRestOffset, "two-dimensional gradient offset at rest (x, y)")
        .TAVO_FIELD(Type, "rotation kind: 0 spins at a speed, 1 moves between the two angles",
                    {0, 1})
        .TAVO_FIELD(beatRotation, "gradient rotation (or spin speed) on a beat, degrees")
        .TAVO_FIELD(restRotation, "gradient rotation (or spin speed) at rest, degrees");
}

class SynchronizeUiEffectToneMode : public Synchronizer<SynchronizeUiEffectToneMode> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.SynchronizeUiEffectToneMode";

    float BeatAmount = 1;
    float RestAmount = 0.1f;

    static void describe(Describer<SynchronizeUiEffectToneMode>& d);
    void OnBeat() override;
    void OnUpdate() override;
};

class SynchronizeVibration : public Synchronizer<SynchronizeVibration> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.SynchronizeVibration";

    float beatVibration = 10;
    float restVibration = 0;
    float _currentVibrationAmount = 0;
    // A fixed centre keeps random offsets from adding up; offsets laid on the previous frame's
    // position would let the object wander away.
    Vec3 OriginalPosition;

    static void describe(Describer<SynchronizeVibration>& d);
    void OnStart() override;
    void OnBeat() override;
    void OnUpdate() override;

  private:
    Vec3 inside_unit_sphere();
    // The fixed seed makes runs repeatable. It also means that two components making the same
    // draws get the same sequence and shake alike.
    std::mt19937 random_{7};
};

class SynchronizeFlare : public Synchronizer<SynchronizeFlare> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.SynchronizeFlare";

    float beatBrightness = 10;
    float restBrightness = 0;

    static void describe(Describer<SynchronizeFlare>& d);
    void OnBeat() override;
    void OnUpdate() override;
};

class SynchronizeLight : public Synchronizer<SynchronizeLight> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.SynchronizeLight";

    float beatIntensity = 0;
    float restIntensity = 0;
    float _currentIntensityAmount = 0;  // kept for templates; nothing reads it
    // The 2D kind is the default, so an object lit by another kind needs this set.
    LightType _LigthType = LightType::_2D;

    static void describe(Describer<SynchronizeLight>& d);
    void OnBeat() override;
    void OnUpdate() override;
};

}  // namespace tavo
