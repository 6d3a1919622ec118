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
    d.field("Beats", &A::Beats)
        .field("UseWithoutSelf", &A::UseWithoutSelf)
        .field("beatColors", &A::beatColors)
        .field("restColor", &A::restColor)
        .field("_ImageList", &A::_ImageList)
        .field("_TextList", &A::_TextList)
        .field("_ParticleSystem", &A::_ParticleSystem)
        .field("_Lights", &A::_Lights);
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
    d.field("Beats", &A::Beats)
        .field("beatBrightness", &A::beatBrightness)
        .field("restBrightness", &A::restBrightness);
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
    d.field("Beats", &A::Beats)
        .field("BeatAmount", &A::BeatAmount)
        .field("RestAmount", &A::RestAmount);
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
    d.field("Beats", &A::Beats)
        .field("beatIntensity", &A::beatIntensity)
        .field("restIntensity", &A::restIntensity);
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
    d.field("Beats", &A::Beats)
        .field("beatSimulation", &A::beatSimulation)
        .field("restSimulation", &A::restSimulation);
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
    d.field("Beats", &A::Beats)
        .field("beatNoice", &A::beatNoice)
        .field("restNoice", &A::restNoice)
        .field("_beatNoice", &A::_beatNoice)
        .field("_restNoice", &A::_restNoice);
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
    d.field("Beats", &A::Beats)
        .field("_SelectAxis", &A::_SelectAxis)
        .field("beatSize", &A::beatSize)
        .field("restSize", &A::restSize);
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
    d.field("Beats", &A::Beats).field("beatPos", &A::beatPos).field("restPos", &A::restPos);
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
    d.field("Beats", &A::Beats)
        .field("beatSpeed", &A::beatSpeed)
        .field("restSpeed", &A::restSpeed)
        .field("speed", &A::speed)
        .field("ClockWise", &A::ClockWise);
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
    d.field("Beats", &A::Beats)
        .field("beatScale", &A::beatScale)
        .field("restScale", &A::restScale)
        .field("_ScaleOnAxis", &A::_ScaleOnAxis);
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
    d.field("Beats", &A::Beats)
        .field("IsSynchronizeOffset", &A::IsSynchronizeOffset)
        .field("IsSynchronizeVerticleHorizontalOffset", &A::IsSynchronizeVerticleHorizontalOffset)
        .field("IsSynchronizeRotation", &A::IsSynchronizeRotation)
        .field("IsSynchronizeTwoColor", &A::IsSynchronizeTwoColor)
        .field("IsSynchronizeFourColor", &A::IsSynchronizeFourColor)
        .field("beatOffset", &A::beatOffset)
        .field("restOffset", &A::restOffset)
        .field("VAndHBeatOffset", &A::VAndHBeatOffset)
        .field("VAndHRestOffset", &A::VAndHRestOffset)
        .field("Type", &A::Type)
        .field("beatRotation", &A::beatRotation)
        .field("restRotation", &A::restRotation);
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
    d.field("Beats", &A::Beats)
        .field("BeatAmount", &A::BeatAmount)
        .field("RestAmount", &A::RestAmount);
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
    d.field("Beat", &A::Beat)
        .field("beatVibration", &A::beatVibration)
        .field("restVibration", &A::restVibration);
    describe_tail(d);
}

void AddInSynchronizeVibration::copy_settings(SynchronizeVibration& s) const {
    s.beatVibration = beatVibration;
    s.restVibration = restVibration;
}

}  // namespace tavo
