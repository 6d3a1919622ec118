/*
 * Declares one small component per kind of synchronizer, all built on the `AddIn` template. A
 * derived class supplies its settings as fields, a `describe` that lists them, and three template
 * arguments: itself, the synchronizer to create and the template list to join. On the first frame
 * `Start` creates the synchronizer on the same object, copies the settings by name, sets the
 * user-setting flag and enlists the result. Field names are thus a contract with the synchronizer
 * classes, and the order in `describe` decides what is copied.
 */
#pragma once
// The add-ins by which templates declare their synchronizers: on its first frame each puts the
// real synchronizer on its own object, hands it its settings and enlists it in the template's
// lists, which the beat applier walks.
#include <string_view>
#include <vector>

#include "audiosync/sound_syncer.hpp"
#include "audiosync/synchronize_color.hpp"
#include "audiosync/synchronizers.hpp"
#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/particles/particle_system.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/world_renderers.hpp"
#include "template/template_records.hpp"

namespace tavo {

using PluginList = ComponentList ParticleSynchronizablePlugins::*;

// Enlists a synchronizer in a template: in its user-setting list when it takes the sliders, in
// its list of every synchronizer always. No template, nothing enlisted.
void enlist_synchronizer(Component& synchronizer, bool affected_to_user_setting,
                         const Ref<ParticleData>& template_data, PluginList list);

// Hands an add-in's settings (its stored fields before `_IsAffectedToUserSetting`) to its
// synchronizer: each goes into the synchronizer's field of the same name and type, except the
// one named `not_copied`; a setting the synchronizer has no field for is not handed on.
void copy_settings(const TypeInfo& add_in, const void* settings, const TypeInfo& synchronizer,
                   void* target, std::string_view not_copied);

// The two fields every add-in ends with, and its first-frame step.
template <class T, class S, PluginList List>
class AddIn : public Behaviour<T> {
  public:
    // This name is compared as text in `copy_settings`, where it ends the copy, so renaming the
    // field means changing that comparison too. What counts is its place in `describe`, not its
    // place in memory, where it lies before the derived class's fields.
    bool _IsAffectedToUserSetting = false;
    // May be empty: the synchronizer is then still created and given its settings, but it joins no
    // template list.
    Ref<ParticleData> _TemplateData;
    // The setting an add-in keeps to itself (none unless the add-in names one).
    static constexpr std::string_view not_copied = "";

    // Runs the hand-over in a fixed order: create, copy, set the flag, enlist. The synchronizer
    // enters the template's lists only once its settings are in place, so code walking those lists
    // does not meet it half configured.
    void Start() override {
        // The `template` keyword is required because the object's type depends on `T`; without it
        // the `<` would be read as a comparison.
        S* synchronizer = this->game_object().template add_component<S>();
        // The settings travel as an untyped pointer, read through the field table of `T`. The cast
        // to `T` therefore comes first: the address must be that of the whole add-in, not that of
        // a base part.
        copy_settings(component_type<T>(), static_cast<const T*>(this), component_type<S>(),
                      synchronizer, T::not_copied);
        // Set by hand because `copy_settings` stops at this very field and never copies it.
        synchronizer->_IsAffectedToUserSetting = _IsAffectedToUserSetting;
        enlist_synchronizer(*synchronizer, _IsAffectedToUserSetting, _TemplateData, List);
    }

  protected:
    // Every add-in's first setting: the threshold its synchronizer's beats fire on.
    static Describer<T>& describe_beats(Describer<T>& d) {
        // Needs a member `Beats` in `T`. Member functions of a class template are instantiated
        // only when used, so the vibration add-in, which has `Beat` instead, can share this base
        // as long as it does not call this one.
        return d.TAVO_FIELD(
            Beats, "beat threshold: a beat fires when the spectrum value crosses it upward",
            {0, 20});
    }
    // Must be the last call in a `describe`. It returns nothing, unlike `describe_beats`, so no
    // further field can be chained to it.
    static void describe_tail(Describer<T>& d) {
        d.TAVO_FIELD(_IsAffectedToUserSetting,
                     "the synchronizer this add-in creates follows the beat and simulation sliders")
            .TAVO_FIELD(_TemplateData,
                        "the template record whose synchronizer lists the new synchronizer joins");
    }
};

using AddInPlugins = ParticleSynchronizablePlugins;

// The three template arguments must belong together. The compiler checks the list only as a
// `PluginList`, which is the same type for every kind, so naming another kind's list would compile
// and enlist the synchronizer in the wrong place.
class AddInSynchronizeColor
    : public AddIn<AddInSynchronizeColor, SynchronizeColor, &AddInPlugins::_SynchronizeColors> {
  public:
    static constexpr std::string_view type_name = "Tavo.AddInSynchronizeColor";

    float Beats = 0;
    // When set, the four lists below are coloured and the add-in's own object is not.
    bool UseWithoutSelf = false;
    // May stay empty, in which case beats use white.
    std::vector<Color> beatColors;
    Color restColor;
    std::vector<Ref<Image>> _ImageList;
    std::vector<Ref<Text>> _TextList;
    std::vector<Ref<ParticleSystem>> _ParticleSystem;
    std::vector<Ref<Light>> _Lights;

    static void describe(Describer<AddInSynchronizeColor>& d);
};

class AddInSynchronizeFlare
    : public AddIn<AddInSynchronizeFlare, SynchronizeFlare, &AddInPlugins::_SynchronizeFlare> {
  public:
    static constexpr std::string_view type_name = "Tavo.AddInSynchronizeFlare";

    float Beats = 0;
    // These defaults are copied like any stored value, so an untouched add-in gives its
    // synchronizer 10 on a beat and 0 at rest, whatever defaults the synchronizer has itself.
    float beatBrightness = 10;
    float restBrightness = 0;

    static void describe(Describer<AddInSynchronizeFlare>& d);
};

class AddInSynchronizeImageFill : public AddIn<AddInSynchronizeImageFill, SynchronizeImageFill,
                                               &AddInPlugins::_SynchronizeImageFill> {
  public:
    static constexpr std::string_view type_name = "Tavo.AddInSynchronizeImageFill";

    float Beats = 0;
    float BeatAmount = 1;
    float RestAmount = 0.1f;

    static void describe(Describer<AddInSynchronizeImageFill>& d);
};

class AddInSynchronizeLight
    : public AddIn<AddInSynchronizeLight, SynchronizeLight, &AddInPlugins::_SynchronizeLight> {
  public:
    static constexpr std::string_view type_name = "Tavo.AddInSynchronizeLight";

    float Beats = 0;
    // Both levels start at 0, so an add-in left as it is asks for no light either on a beat or at
    // rest.
    float beatIntensity = 0;
    float restIntensity = 0;

    static void describe(Describer<AddInSynchronizeLight>& d);
};

class AddInSynchronizeParticle : public AddIn<AddInSynchronizeParticle, SynchronizeParticle,
                                              &AddInPlugins::_SynchronizeParticle> {
  public:
    static constexpr std::string_view type_name = "Tavo.AddInSynchronizeParticle";

    float Beats = 0;
    // Beat and rest speeds are both 0 until the template sets them.
    float beatSimulation = 0;
    float restSimulation = 0;

    static void describe(Describer<AddInSynchronizeParticle>& d);
};

class AddInSynchronizeParticleNoice
    : public AddIn<AddInSynchronizeParticleNoice, SynchronizeParticleNoice,
                   &AddInPlugins::_SynchronizeParticleNoice> {
  public:
    static constexpr std::string_view type_name = "Tavo.AddInSynchronizeParticleNoice";

    float Beats = 0;
    float beatNoice = 0;
    float restNoice = 0;
    // The per-axis pair is for systems with separate noise axes; the single strengths above are
    // for the others.
    Vec3 _beatNoice;
    Vec3 _restNoice;

    static void describe(Describer<AddInSynchronizeParticleNoice>& d);
};

class AddInSynchronizeParticleSize
    : public AddIn<AddInSynchronizeParticleSize, SynchronizeParticleSize,
                   &AddInPlugins::_SynchronizeParticleSize> {
  public:
    static constexpr std::string_view type_name = "Tavo.AddInSynchronizeParticleSize";

    float Beats = 0;
    // Starts on x alone; driving all three multipliers has to be chosen.
    Axis _SelectAxis = Axis::x;
    float beatSize = 0;
    float restSize = 0;

    static void describe(Describer<AddInSynchronizeParticleSize>& d);
};

class AddInSynchronizePosition : public AddIn<AddInSynchronizePosition, SynchronizePosition,
                                              &AddInPlugins::_SynchronizePosition> {
  public:
    static constexpr std::string_view type_name = "Tavo.AddInSynchronizePosition";

    float Beats = 0;
    // Local y only: this add-in has no setting for x or z.
    float beatPos = 0;
    float restPos = 0;

    static void describe(Describer<AddInSynchronizePosition>& d);
};

class AddInSynchronizeRotation : public AddIn<AddInSynchronizeRotation, SynchronizeRotation,
                                              &AddInPlugins::_SynchronizeRotation> {
  public:
    static constexpr std::string_view type_name = "Tavo.AddInSynchronizeRotation";
    // Hides the base's constant of the same name. `Start` reads `T::not_copied`, so this one takes
    // effect for the rotation add-in without any virtual call.
    static constexpr std::string_view not_copied = "speed";

    float Beats = 0;
    float beatSpeed = 0;
    float restSpeed = 0;
    float speed = 0;  // the add-in's own; the synchronizer keeps its own spin speed
    bool ClockWise = false;

    static void describe(Describer<AddInSynchronizeRotation>& d);
};

class AddInSynchronizeScale
    : public AddIn<AddInSynchronizeScale, SynchronizeScale, &AddInPlugins::_SynchronizeScale> {
  public:
    static constexpr std::string_view type_name = "Tavo.AddInSynchronizeScale";

    float Beats = 0;
    // By default a beat enlarges the object by one percent: a rest scale of 1 goes to 1.01 on the
    // axes chosen below.
    Vec3 beatScale{1.01f, 1.01f, 1.01f};
    Vec3 restScale{1, 1, 1};
    Axiss _ScaleOnAxis = Axiss::All;

    static void describe(Describer<AddInSynchronizeScale>& d);
};

class AddInSynchronizeUIGradient : public AddIn<AddInSynchronizeUIGradient, SynchronizeUIGradient,
                                                &AddInPlugins::_SynchronizeUIGradient> {
  public:
    static constexpr std::string_view type_name = "Tavo.AddInSynchronizeUIGradient";

    float Beats = 0;
    // These fields are matched by name with those of `SynchronizeUIGradient`, so even unusual
    // spellings such as `Verticle` have to stay the same on both sides.
    bool IsSynchronizeOffset = false;
    bool IsSynchronizeVerticleHorizontalOffset = false;
    bool IsSynchronizeRotation = false;
    bool IsSynchronizeTwoColor = false;
    bool IsSynchronizeFourColor = false;
    float beatOffset = 0;
    float restOffset = 0;
    Vec2 VAndHBeatOffset;
    Vec2 VAndHRestOffset;
    // Selects how the two rotation values below are applied; `BySpeed` is what an untouched add-in
    // hands over.
    RotationType Type = RotationType::BySpeed;
    float beatRotation = 0;
    float restRotation = 0;

    static void describe(Describer<AddInSynchronizeUIGradient>& d);
};

class AddInSynchronizeUiEffectToneMode
    : public AddIn<AddInSynchronizeUiEffectToneMode, SynchronizeUiEffectToneMode,
                   &AddInPlugins::_SynchronizeUiEffectToneMode> {
  public:
    static constexpr std::string_view type_name = "Tavo.AddInSynchronizeUiEffectToneMode";

    float Beats = 0;
    // Tone levels within 0 to 1: by default full on a beat and a tenth at rest.
    float BeatAmount = 1;
    float RestAmount = 0.1f;

    static void describe(Describer<AddInSynchronizeUiEffectToneMode>& d);
};

class AddInSynchronizeVibration : public AddIn<AddInSynchronizeVibration, SynchronizeVibration,
                                               &AddInPlugins::_SynchronizeVibration> {
  public:
    static constexpr std::string_view type_name = "Tavo.AddInSynchronizeVibration";

    float Beat = 0;  // not handed on: the synchronizer keeps its own threshold
    // The amplitude is measured around the start position, so the rest default of 0 means the
    // object is still between beats.
    float beatVibration = 10;
    float restVibration = 0;

    static void describe(Describer<AddInSynchronizeVibration>& d);
};

}  // namespace tavo
