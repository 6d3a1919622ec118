#include "audiosync/add_ins.hpp"

namespace tavo {

void enlist_synchronizer(Component& synchronizer, bool affected_to_user_setting,
                         const Ref<ParticleData>& template_data, PluginList list) {
    ParticleData* data = template_data.get();
    if (!data) {
        return;
    }
    if (affected_to_user_setting) {
        (data->_SynchronizablePlugins.*list).emplace_back(&synchronizer);
    }
    (data->AllUsedSynchronizablePlugins.*list).emplace_back(&synchronizer);
}

// ---- colour --------------------------------------------------------------------------------

void AddInSynchronizeColor::describe(Describer<AddInSynchronizeColor>& d) {
    using A = AddInSynchronizeColor;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("UseWithoutSelf", &A::UseWithoutSelf,
               "drive the listed images, texts, particles and lights instead of the own object")
        .field("beatColors", &A::beatColors,
               "colours picked at random on each beat (white when empty)")
        .field("restColor", &A::restColor, "colour eased back to between beats")
        .field("_ImageList", &A::_ImageList, "images coloured with UseWithoutSelf")
        .field("_TextList", &A::_TextList, "text labels coloured with UseWithoutSelf")
        .field("_ParticleSystem", &A::_ParticleSystem,
               "particle systems tinted with UseWithoutSelf")
        .field("_Lights", &A::_Lights, "3D lights coloured with UseWithoutSelf");
    describe_tail(d);
}

void AddInSynchronizeColor::copy_settings(SynchronizeColor& s) const {
    s.Beats = Beats;
    s.UseWithoutSelf = UseWithoutSelf;
    s.beatColors = beatColors;
    s.restColor = restColor;
    s._ImageList = _ImageList;
    s._TextList = _TextList;
    s._ParticleSystem = _ParticleSystem;
    s._Lights = _Lights;
}

// ---- flare ---------------------------------------------------------------------------------

void AddInSynchronizeFlare::describe(Describer<AddInSynchronizeFlare>& d) {
    using A = AddInSynchronizeFlare;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("beatBrightness", &A::beatBrightness, "lens flare brightness on a beat")
        .field("restBrightness", &A::restBrightness, "lens flare brightness at rest");
    describe_tail(d);
}

void AddInSynchronizeFlare::copy_settings(SynchronizeFlare& s) const {
    s.Beats = Beats;
    s.beatBrightness = beatBrightness;
    s.restBrightness = restBrightness;
}

// ---- image fill ----------------------------------------------------------------------------

void AddInSynchronizeImageFill::describe(Describer<AddInSynchronizeImageFill>& d) {
    using A = AddInSynchronizeImageFill;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("BeatAmount", &A::BeatAmount, "image fill amount on a beat", {0, 1})
        .field("RestAmount", &A::RestAmount, "image fill amount at rest", {0, 1});
    describe_tail(d);
}

void AddInSynchronizeImageFill::copy_settings(SynchronizeImageFill& s) const {
    s.Beats = Beats;
    s.BeatAmount = BeatAmount;
    s.RestAmount = RestAmount;
}

// ---- light ---------------------------------------------------------------------------------

void AddInSynchronizeLight::describe(Describer<AddInSynchronizeLight>& d) {
    using A = AddInSynchronizeLight;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("beatIntensity", &A::beatIntensity, "light intensity on a beat")
        .field("restIntensity", &A::restIntensity, "light intensity at rest");
    describe_tail(d);
}

void AddInSynchronizeLight::copy_settings(SynchronizeLight& s) const {
    s.Beats = Beats;
    s.beatIntensity = beatIntensity;
    s.restIntensity = restIntensity;
}

// ---- particle simulation speed -------------------------------------------------------------

void AddInSynchronizeParticle::describe(Describer<AddInSynchronizeParticle>& d) {
    using A = AddInSynchronizeParticle;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("beatSimulation", &A::beatSimulation, "particle simulation speed on a beat")
        .field("restSimulation", &A::restSimulation, "particle simulation speed at rest");
    describe_tail(d);
}

void AddInSynchronizeParticle::copy_settings(SynchronizeParticle& s) const {
    s.Beats = Beats;
    s.beatSimulation = beatSimulation;
    s.restSimulation = restSimulation;
}

// ---- particle noise ------------------------------------------------------------------------

void AddInSynchronizeParticleNoice::describe(Describer<AddInSynchronizeParticleNoice>& d) {
    using A = AddInSynchronizeParticleNoice;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("beatNoice", &A::beatNoice, "particle noise strength on a beat")
        .field("restNoice", &A::restNoice, "particle noise strength at rest")
        .field("_beatNoice", &A::_beatNoice,
               "per-axis noise strength on a beat (x, y, z), for separate axes")
        .field("_restNoice", &A::_restNoice,
               "per-axis noise strength at rest (x, y, z), for separate axes");
    describe_tail(d);
}

void AddInSynchronizeParticleNoice::copy_settings(SynchronizeParticleNoice& s) const {
    s.Beats = Beats;
    s.beatNoice = beatNoice;
    s.restNoice = restNoice;
    s._beatNoice = _beatNoice;
    s._restNoice = _restNoice;
}

// ---- particle size -------------------------------------------------------------------------

void AddInSynchronizeParticleSize::describe(Describer<AddInSynchronizeParticleSize>& d) {
    using A = AddInSynchronizeParticleSize;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("_SelectAxis", &A::_SelectAxis, "the multiplier driven: 0 x, 1 y, 2 z, 3 all three",
               {0, 3})
        .field("beatSize", &A::beatSize, "size-over-lifetime multiplier on a beat")
        .field("restSize", &A::restSize, "size-over-lifetime multiplier at rest");
    describe_tail(d);
}

void AddInSynchronizeParticleSize::copy_settings(SynchronizeParticleSize& s) const {
    s.Beats = Beats;
    s._SelectAxis = _SelectAxis;
    s.beatSize = beatSize;
    s.restSize = restSize;
}

// ---- position ------------------------------------------------------------------------------

void AddInSynchronizePosition::describe(Describer<AddInSynchronizePosition>& d) {
    using A = AddInSynchronizePosition;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("beatPos", &A::beatPos, "local y position on a beat")
        .field("restPos", &A::restPos, "local y position at rest");
    describe_tail(d);
}

void AddInSynchronizePosition::copy_settings(SynchronizePosition& s) const {
    s.Beats = Beats;
    s.beatPos = beatPos;
    s.restPos = restPos;
}

// ---- rotation ------------------------------------------------------------------------------

void AddInSynchronizeRotation::describe(Describer<AddInSynchronizeRotation>& d) {
    using A = AddInSynchronizeRotation;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("beatSpeed", &A::beatSpeed, "spin speed on a beat, degrees per second")
        .field("restSpeed", &A::restSpeed, "spin speed at rest, degrees per second")
        .field("speed", &A::speed, "the spin speed the synchronizer starts at, degrees per second")
        .field("ClockWise", &A::ClockWise, "spin clockwise instead of anticlockwise");
    describe_tail(d);
}

void AddInSynchronizeRotation::copy_settings(SynchronizeRotation& s) const {
    s.Beats = Beats;
    s.beatSpeed = beatSpeed;
    s.restSpeed = restSpeed;
    s.ClockWise = ClockWise;
}

// ---- scale ---------------------------------------------------------------------------------

void AddInSynchronizeScale::describe(Describer<AddInSynchronizeScale>& d) {
    using A = AddInSynchronizeScale;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("beatScale", &A::beatScale, "local scale on a beat (x, y, z)")
        .field("restScale", &A::restScale, "local scale at rest (x, y, z)")
        .field("_ScaleOnAxis", &A::_ScaleOnAxis, "the axes scaled: 0 all, 1 x, 2 y, 3 z", {0, 3});
    describe_tail(d);
}

void AddInSynchronizeScale::copy_settings(SynchronizeScale& s) const {
    s.Beats = Beats;
    s.beatScale = beatScale;
    s.restScale = restScale;
    s._ScaleOnAxis = _ScaleOnAxis;
}

// ---- gradient ------------------------------------------------------------------------------

void AddInSynchronizeUIGradient::describe(Describer<AddInSynchronizeUIGradient>& d) {
    using A = AddInSynchronizeUIGradient;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("IsSynchronizeOffset", &A::IsSynchronizeOffset,
               "the gradient's offset follows the beat")
        .field("IsSynchronizeVerticleHorizontalOffset", &A::IsSynchronizeVerticleHorizontalOffset,
               "the gradient's two-dimensional offset follows the beat")
        .field("IsSynchronizeRotation", &A::IsSynchronizeRotation,
               "the gradient's rotation follows the beat")
        .field("IsSynchronizeTwoColor", &A::IsSynchronizeTwoColor, "kept for templates; no effect")
        .field("IsSynchronizeFourColor", &A::IsSynchronizeFourColor,
               "kept for templates; no effect")
        .field("beatOffset", &A::beatOffset, "gradient offset on a beat", {-1, 1})
        .field("restOffset", &A::restOffset, "gradient offset at rest", {-1, 1})
        .field("VAndHBeatOffset", &A::VAndHBeatOffset,
               "two-dimensional gradient offset on a beat (x, y)")
        .field("VAndHRestOffset", &A::VAndHRestOffset,
               "two-dimensional gradient offset at rest (x, y)")
        .field("Type", &A::Type,
               "rotation kind: 0 spins at a speed, 1 moves between the two angles", {0, 1})
        .field("beatRotation", &A::beatRotation,
               "gradient rotation (or spin speed) on a beat, degrees")
        .field("restRotation", &A::restRotation,
               "gradient rotation (or spin speed) at rest, degrees");
    describe_tail(d);
}

void AddInSynchronizeUIGradient::copy_settings(SynchronizeUIGradient& s) const {
    s.Beats = Beats;
    s.IsSynchronizeOffset = IsSynchronizeOffset;
    s.IsSynchronizeVerticleHorizontalOffset = IsSynchronizeVerticleHorizontalOffset;
    s.IsSynchronizeRotation = IsSynchronizeRotation;
    s.IsSynchronizeTwoColor = IsSynchronizeTwoColor;
    s.IsSynchronizeFourColor = IsSynchronizeFourColor;
    s.beatOffset = beatOffset;
    s.restOffset = restOffset;
    s.VAndHBeatOffset = VAndHBeatOffset;
    s.VAndHRestOffset = VAndHRestOffset;
    s.Type = Type;
    s.beatRotation = beatRotation;
    s.restRotation = restRotation;
}

// ---- tone ----------------------------------------------------------------------------------

void AddInSynchronizeUiEffectToneMode::describe(Describer<AddInSynchronizeUiEffectToneMode>& d) {
    using A = AddInSynchronizeUiEffectToneMode;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("BeatAmount", &A::BeatAmount, "tone level of the UI tone effect on a beat", {0, 1})
        .field("RestAmount", &A::RestAmount, "tone level at rest", {0, 1});
    describe_tail(d);
}

void AddInSynchronizeUiEffectToneMode::copy_settings(SynchronizeUiEffectToneMode& s) const {
    s.Beats = Beats;
    s.BeatAmount = BeatAmount;
    s.RestAmount = RestAmount;
}

// ---- vibration -----------------------------------------------------------------------------

void AddInSynchronizeVibration::describe(Describer<AddInSynchronizeVibration>& d) {
    using A = AddInSynchronizeVibration;
    d.field("Beat", &A::Beat, "beat threshold of the synchronizer it creates", {0, 20})
        .field("beatVibration", &A::beatVibration,
               "jitter amplitude around the start position on a beat")
        .field("restVibration", &A::restVibration, "jitter amplitude at rest");
    describe_tail(d);
}

void AddInSynchronizeVibration::copy_settings(SynchronizeVibration& s) const {
    s.beatVibration = beatVibration;
    s.restVibration = restVibration;
}

}  // namespace tavo
