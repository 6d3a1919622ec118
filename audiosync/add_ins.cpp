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

void copy_settings(const TypeInfo& add_in, const void* settings, const TypeInfo& synchronizer,
                   void* target, std::string_view not_copied) {
    for (const FieldInfo& field : add_in.fields) {
        if (field.name == "_IsAffectedToUserSetting") {
            break;
        }
        if (field.name == not_copied) {
            continue;
        }
        if (const FieldInfo* same = synchronizer.field(field.name)) {
            copy_field(field, settings, *same, target);
        }
    }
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

// ---- flare ---------------------------------------------------------------------------------

void AddInSynchronizeFlare::describe(Describer<AddInSynchronizeFlare>& d) {
    using A = AddInSynchronizeFlare;
    d.field("Beats", &A::Beats)
        .field("beatBrightness", &A::beatBrightness)
        .field("restBrightness", &A::restBrightness);
    describe_tail(d);
}

// ---- image fill ----------------------------------------------------------------------------

void AddInSynchronizeImageFill::describe(Describer<AddInSynchronizeImageFill>& d) {
    using A = AddInSynchronizeImageFill;
    d.field("Beats", &A::Beats)
        .field("BeatAmount", &A::BeatAmount)
        .field("RestAmount", &A::RestAmount);
    describe_tail(d);
}

// ---- light ---------------------------------------------------------------------------------

void AddInSynchronizeLight::describe(Describer<AddInSynchronizeLight>& d) {
    using A = AddInSynchronizeLight;
    d.field("Beats", &A::Beats)
        .field("beatIntensity", &A::beatIntensity)
        .field("restIntensity", &A::restIntensity);
    describe_tail(d);
}

// ---- particle simulation speed -------------------------------------------------------------

void AddInSynchronizeParticle::describe(Describer<AddInSynchronizeParticle>& d) {
    using A = AddInSynchronizeParticle;
    d.field("Beats", &A::Beats)
        .field("beatSimulation", &A::beatSimulation)
        .field("restSimulation", &A::restSimulation);
    describe_tail(d);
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

// ---- particle size -------------------------------------------------------------------------

void AddInSynchronizeParticleSize::describe(Describer<AddInSynchronizeParticleSize>& d) {
    using A = AddInSynchronizeParticleSize;
    d.field("Beats", &A::Beats)
        .field("_SelectAxis", &A::_SelectAxis)
        .field("beatSize", &A::beatSize)
        .field("restSize", &A::restSize);
    describe_tail(d);
}

// ---- position ------------------------------------------------------------------------------

void AddInSynchronizePosition::describe(Describer<AddInSynchronizePosition>& d) {
    using A = AddInSynchronizePosition;
    d.field("Beats", &A::Beats).field("beatPos", &A::beatPos).field("restPos", &A::restPos);
    describe_tail(d);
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

// ---- scale ---------------------------------------------------------------------------------

void AddInSynchronizeScale::describe(Describer<AddInSynchronizeScale>& d) {
    using A = AddInSynchronizeScale;
    d.field("Beats", &A::Beats)
        .field("beatScale", &A::beatScale)
        .field("restScale", &A::restScale)
        .field("_ScaleOnAxis", &A::_ScaleOnAxis);
    describe_tail(d);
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

// ---- tone ----------------------------------------------------------------------------------

void AddInSynchronizeUiEffectToneMode::describe(Describer<AddInSynchronizeUiEffectToneMode>& d) {
    using A = AddInSynchronizeUiEffectToneMode;
    d.field("Beats", &A::Beats)
        .field("BeatAmount", &A::BeatAmount)
        .field("RestAmount", &A::RestAmount);
    describe_tail(d);
}

// ---- vibration -----------------------------------------------------------------------------

void AddInSynchronizeVibration::describe(Describer<AddInSynchronizeVibration>& d) {
    using A = AddInSynchronizeVibration;
    d.field("Beat", &A::Beat)
        .field("beatVibration", &A::beatVibration)
        .field("restVibration", &A::restVibration);
    describe_tail(d);
}

}  // namespace tavo
