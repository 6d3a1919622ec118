/*
 * Holds the two helpers behind every add-in's first frame and the field descriptions they depend
 * on. `copy_settings` walks an add-in's described fields in order and hands them to the new
 * synchronizer, and `enlist_synchronizer` then enters that synchronizer in the template's lists.
 * The order inside each `describe` is therefore part of the behaviour: settings come first and
 * `describe_tail` comes last, because its first field ends the copy.
 */
#include "audiosync/add_ins.hpp"

namespace tavo {

// `list` is a pointer to member, so one argument picks the same kind of list in both of the
// template's records. With `_SynchronizeLight` and the flag set, the synchronizer joins that list
// in `_SynchronizablePlugins` and in `AllUsedSynchronizablePlugins`; with the flag clear it joins
// only the second. Nothing checks for duplicates, so a second call would enter it again.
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
        // This field is the end marker: it and everything described after it, such as
        // `_TemplateData`, stay with the add-in. For the flare add-in the loop offers `Beats`,
        // `beatBrightness` and `restBrightness`, then stops.
        if (field.name == "_IsAffectedToUserSetting") {
            break;
        }
        if (field.name == not_copied) {
            continue;
        }
        // Fields are matched by name at run time. Renaming one on either side alone still
        // compiles, but the setting is then silently left out and the synchronizer keeps its own
        // default.
        if (const FieldInfo* same = synchronizer.field(field.name)) {
            copy_field(field, settings, *same, target);
        }
    }
}

// ---- colour --------------------------------------------------------------------------------

void AddInSynchronizeColor::describe(Describer<AddInSynchronizeColor>& d) {
    // `UseWithoutSelf` and the four target lists are ordinary settings, so they must stay between
    // `describe_beats` and `describe_tail` to reach the synchronizer.
    describe_beats(d)
        .TAVO_FIELD(
            UseWithoutSelf,
            "drive the listed images, texts, particles and lights instead of the own object")
        .TAVO_FIELD(beatColors, "colours picked at random on each beat (white when empty)")
        .TAVO_FIELD(restColor, "colour eased back to between beats")
        .TAVO_FIELD(_ImageList, "images coloured with UseWithoutSelf")
        .TAVO_FIELD(_TextList, "text labels coloured with UseWithoutSelf")
        .TAVO_FIELD(_ParticleSystem, "particle systems tinted with UseWithoutSelf")
        .TAVO_FIELD(_Lights, "3D lights coloured with UseWithoutSelf");
    describe_tail(d);
}

// ---- flare ---------------------------------------------------------------------------------

void AddInSynchronizeFlare::describe(Describer<AddInSynchronizeFlare>& d) {
    describe_beats(d)
        .TAVO_FIELD(beatBrightness, "lens flare brightness on a beat")
        .TAVO_FIELD(restBrightness, "lens flare brightness at rest");
    // A field chained after this call would lie behind the end marker and would no longer be
    // copied.
    describe_tail(d);
}

// ---- image fill ----------------------------------------------------------------------------

void AddInSynchronizeImageFill::describe(Describer<AddInSynchronizeImageFill>& d) {
    describe_beats(d)
        .TAVO_FIELD(BeatAmount, "image fill amount on a beat", {0, 1})
        .TAVO_FIELD(RestAmount, "image fill amount at rest", {0, 1});
    describe_tail(d);
}

// ---- light ---------------------------------------------------------------------------------

void AddInSynchronizeLight::describe(Describer<AddInSynchronizeLight>& d) {
    describe_beats(d)
        .TAVO_FIELD(beatIntensity, "light intensity on a beat")
        .TAVO_FIELD(restIntensity, "light intensity at rest");
    describe_tail(d);
}

// ---- particle simulation speed -------------------------------------------------------------

void AddInSynchronizeParticle::describe(Describer<AddInSynchronizeParticle>& d) {
    describe_beats(d)
        .TAVO_FIELD(beatSimulation, "particle simulation speed on a beat")
        .TAVO_FIELD(restSimulation, "particle simulation speed at rest");
    describe_tail(d);
}

// ---- particle noise ------------------------------------------------------------------------

void AddInSynchronizeParticleNoice::describe(Describer<AddInSynchronizeParticleNoice>& d) {
    // Both the single strengths and the per-axis vectors are handed over. Their names differ only
    // by the leading underscore, and the match by name keeps the two pairs apart.
    describe_beats(d)
        .TAVO_FIELD(beatNoice, "particle noise strength on a beat")
        .TAVO_FIELD(restNoice, "particle noise strength at rest")
        .TAVO_FIELD(_beatNoice, "per-axis noise strength on a beat (x, y, z), for separate axes")
        .TAVO_FIELD(_restNoice, "per-axis noise strength at rest (x, y, z), for separate axes");
    describe_tail(d);
}

// ---- particle size -------------------------------------------------------------------------

void AddInSynchronizeParticleSize::describe(Describer<AddInSynchronizeParticleSize>& d) {
    // The axis is stored as a number: 3 drives x, y and z together, and 0 is x, not "none".
    describe_beats(d)
        .TAVO_FIELD(_SelectAxis, "the multiplier driven: 0 x, 1 y, 2 z, 3 all three", {0, 3})
        .TAVO_FIELD(beatSize, "size-over-lifetime multiplier on a beat")
        .TAVO_FIELD(restSize, "size-over-lifetime multiplier at rest");
    describe_tail(d);
}

// ---- position ------------------------------------------------------------------------------

void AddInSynchronizePosition::describe(Describer<AddInSynchronizePosition>& d) {
    describe_beats(d)
        .TAVO_FIELD(beatPos, "local y position on a beat")
        .TAVO_FIELD(restPos, "local y position at rest");
    describe_tail(d);
}

// ---- rotation ------------------------------------------------------------------------------

void AddInSynchronizeRotation::describe(Describer<AddInSynchronizeRotation>& d) {
    // `speed` is described, so it is a stored field of the template, but `copy_settings` passes
    // over it because the class names it in `not_copied`. The walk goes on after it, so
    // `ClockWise` is still copied.
    describe_beats(d)
        .TAVO_FIELD(beatSpeed, "spin speed on a beat, degrees per second")
        .TAVO_FIELD(restSpeed, "spin speed at rest, degrees per second")
        .TAVO_FIELD(speed, "the spin speed the synchronizer starts at, degrees per second")
        .TAVO_FIELD(ClockWise, "spin clockwise instead of anticlockwise");
    describe_tail(d);
}

// ---- scale ---------------------------------------------------------------------------------

void AddInSynchronizeScale::describe(Describer<AddInSynchronizeScale>& d) {
    // Here 0 means all axes and x is 1, unlike the particle size add-in, where 0 is x and 3 is
    // all. A number cannot be carried from one to the other.
    describe_beats(d)
        .TAVO_FIELD(beatScale, "local scale on a beat (x, y, z)")
        .TAVO_FIELD(restScale, "local scale at rest (x, y, z)")
        .TAVO_FIELD(_ScaleOnAxis, "the axes scaled: 0 all, 1 x, 2 y, 3 z", {0, 3});
    describe_tail(d);
}

// ---- gradient ------------------------------------------------------------------------------

void AddInSynchronizeUIGradient::describe(Describer<AddInSynchronizeUIGradient>& d) {
    describe_beats(d);
    // The gradient's settings come from a helper of their own. It has to run before
    // `describe_tail`, or its fields would fall behind the end marker.
    describe_gradient_settings(d);
    describe_tail(d);
}

// ---- tone ----------------------------------------------------------------------------------

void AddInSynchronizeUiEffectToneMode::describe(Describer<AddInSynchronizeUiEffectToneMode>& d) {
    describe_beats(d)
        .TAVO_FIELD(BeatAmount, "tone level of the UI tone effect on a beat", {0, 1})
        .TAVO_FIELD(RestAmount, "tone level at rest", {0, 1});
    describe_tail(d);
}

// ---- vibration -----------------------------------------------------------------------------

void AddInSynchronizeVibration::describe(Describer<AddInSynchronizeVibration>& d) {
    // `describe_beats` describes a member called `Beats`, which this class does not have, so its
    // threshold `Beat` is described by hand with the same 0 to 20 range.
    d.TAVO_FIELD(Beat, "beat threshold of the synchronizer it creates", {0, 20})
        .TAVO_FIELD(beatVibration, "jitter amplitude around the start position on a beat")
        .TAVO_FIELD(restVibration, "jitter amplitude at rest");
    describe_tail(d);
}

}  // namespace tavo
