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

// ---- flare ---------------------------------------------------------------------------------

void AddInSynchronizeFlare::describe(Describer<AddInSynchronizeFlare>& d) {
    using A = AddInSynchronizeFlare;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("beatBrightness", &A::beatBrightness, "lens flare brightness on a beat")
        .field("restBrightness", &A::restBrightness, "lens flare brightness at rest");
    describe_tail(d);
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

// ---- light ---------------------------------------------------------------------------------

void AddInSynchronizeLight::describe(Describer<AddInSynchronizeLight>& d) {
    using A = AddInSynchronizeLight;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("beatIntensity", &A::beatIntensity, "light intensity on a beat")
        .field("restIntensity", &A::restIntensity, "light intensity at rest");
    describe_tail(d);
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

// ---- position ------------------------------------------------------------------------------

void AddInSynchronizePosition::describe(Describer<AddInSynchronizePosition>& d) {
    using A = AddInSynchronizePosition;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("beatPos", &A::beatPos, "local y position on a beat")
        .field("restPos", &A::restPos, "local y position at rest");
    describe_tail(d);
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

// ---- tone ----------------------------------------------------------------------------------

void AddInSynchronizeUiEffectToneMode::describe(Describer<AddInSynchronizeUiEffectToneMode>& d) {
    using A = AddInSynchronizeUiEffectToneMode;
    d.field("Beats", &A::Beats,
            "beat threshold: a beat fires when the spectrum value crosses it upward", {0, 20})
        .field("BeatAmount", &A::BeatAmount, "tone level of the UI tone effect on a beat", {0, 1})
        .field("RestAmount", &A::RestAmount, "tone level at rest", {0, 1});
    describe_tail(d);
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

}  // namespace tavo
