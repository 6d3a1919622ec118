#pragma once
// Template records: the components and plain records that template archives carry, telling the
// loader which objects belong to which aspect ratio, which cameras render into the preview, which
// synchronizers the user's sliders drive and where the editable texts and picture slots are.
// Field names are the names archives use, in declaration order.
//
// Synchronizers, cameras, text labels, picture slots and animation players are held as
// Ref<Component> until their component types exist; scene objects as Ref<GameObject>.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/reflection.hpp"

namespace tavo {

class TypeRegistry;

using ComponentList = std::vector<Ref<Component>>;

enum class PluginsOwner { particle_data, template_data };

// One list per synchronizer kind. ParticleData and TemplateData each hold their own record type
// with these fourteen fields, so the two can part ways without touching each other.
template <PluginsOwner Owner>
struct SynchronizablePluginsOf {
    static constexpr std::string_view type_name = Owner == PluginsOwner::particle_data
                                                      ? "Cadrel.ParticleData.SynchronizablePlugins"
                                                      : "Cadrel.TemplateData.SynchronizablePlugins";

    ComponentList _SynchronizeParticle;
    ComponentList _SynchronizeColors;
    ComponentList _SynchronizeFlare;
    ComponentList _SynchronizeImageFill;
    ComponentList _SynchronizeLight;
    ComponentList _SynchronizeParticleNoice;
    ComponentList _SynchronizeParticleSize;
    ComponentList _SynchronizeParticleSpwamedSize;
    ComponentList _SynchronizePosition;
    ComponentList _SynchronizeRotation;
    ComponentList _SynchronizeScale;
    ComponentList _SynchronizeUiEffectToneMode;
    ComponentList _SynchronizeUIGradient;
    ComponentList _SynchronizeVibration;

    static void describe(Describer<SynchronizablePluginsOf>& describer) {
        describer.TAVO_FIELD(_SynchronizeParticle)
            .TAVO_FIELD(_SynchronizeColors)
            .TAVO_FIELD(_SynchronizeFlare)
            .TAVO_FIELD(_SynchronizeImageFill)
            .TAVO_FIELD(_SynchronizeLight)
            .TAVO_FIELD(_SynchronizeParticleNoice)
            .TAVO_FIELD(_SynchronizeParticleSize)
            .TAVO_FIELD(_SynchronizeParticleSpwamedSize)
            .TAVO_FIELD(_SynchronizePosition)
            .TAVO_FIELD(_SynchronizeRotation)
            .TAVO_FIELD(_SynchronizeScale)
            .TAVO_FIELD(_SynchronizeUiEffectToneMode)
            .TAVO_FIELD(_SynchronizeUIGradient)
            .TAVO_FIELD(_SynchronizeVibration);
    }
};

using ParticleSynchronizablePlugins = SynchronizablePluginsOf<PluginsOwner::particle_data>;
using TemplateSynchronizablePlugins = SynchronizablePluginsOf<PluginsOwner::template_data>;

// The synchronizer lists that filter and multi-photo templates carry, in their stored order.
struct PhotoTemplateSynchronizers {
    ComponentList _ParticleLists;
    ComponentList _ParticleNoiseList;
    ComponentList _SynchronizeColor;
    ComponentList _SynchronizeImageFill;
    ComponentList _SynchronizeLight;
    ComponentList _SynchronizeScales;
    ComponentList _SynchronizeVibration;
    ComponentList _SynchroniseFlare;
    ComponentList _SynchronizeUiEffectToneMode;
    ComponentList _SynchronizeRotation;
    ComponentList _SynchronizePosition;
    ComponentList _SynchronizeParticleSize;
    ComponentList _SynchronizeUIGradient;

    // Describes the lists as fields of the template component T that carries them.
    template <class T>
    static void describe_lists(Describer<T>& d) {
        d.TAVO_FIELD(_ParticleLists);
        d.TAVO_FIELD(_ParticleNoiseList);
        d.TAVO_FIELD(_SynchronizeColor);
        d.TAVO_FIELD(_SynchronizeImageFill);
        d.TAVO_FIELD(_SynchronizeLight);
        d.TAVO_FIELD(_SynchronizeScales);
        d.TAVO_FIELD(_SynchronizeVibration);
        d.TAVO_FIELD(_SynchroniseFlare);
        d.TAVO_FIELD(_SynchronizeUiEffectToneMode);
        d.TAVO_FIELD(_SynchronizeRotation);
        d.TAVO_FIELD(_SynchronizePosition);
        d.TAVO_FIELD(_SynchronizeParticleSize);
        d.TAVO_FIELD(_SynchronizeUIGradient);
    }
};

// One editable text slot: every label of the slot shows the same text.
struct UserTextList {
    static constexpr std::string_view type_name = "Cadrel.UserTextList";

    std::string _PlaceHolder;    // the slot's default text
    ComponentList _Text;         // plain text labels
    ComponentList _TextMeshPro;  // rich text labels

    static void describe(Describer<UserTextList>& describer);
};

// One photo of a multi-photo template: the picture slots that all show it. A plain record, as
// the multi-photo template holds lists of them in place.
struct ImageData {
    static constexpr std::string_view type_name = "Cadrel.ImageData";

    ComponentList _Image;

    static void describe(Describer<ImageData>& describer);
};

// The root component of every beat template.
class ParticleData : public Behaviour<ParticleData> {
  public:
    static constexpr std::string_view type_name = "Cadrel.ParticleData";

    ParticleSynchronizablePlugins _SynchronizablePlugins;  // driven by the user's sliders
    Ref<GameObject> _720X1280;                             // variant of size code "0" (9:16)
    Ref<GameObject> _720X900;                              // "1" (4:5)
    Ref<GameObject> _720X720;                              // "2" (1:1)
    ComponentList _Cameras;
    ParticleSynchronizablePlugins AllUsedSynchronizablePlugins;  // every synchronizer in it
    std::vector<UserTextList> EditableText;  // slot i shows text i of the template's text data

    static void describe(Describer<ParticleData>& describer);
};

// The root component of a fast-transition template: one scene object and animation player per
// aspect ratio.
class TemplateData : public Behaviour<TemplateData> {
  public:
    static constexpr std::string_view type_name = "Cadrel.TemplateData";

    TemplateSynchronizablePlugins _SynchronizablePlugins;
    TemplateSynchronizablePlugins AllUsedSynchronizablePlugins;
    Ref<GameObject> PortraitTemplate;  // 9:16
    Ref<Component> PortraitAnimator;
    Ref<GameObject> InstaPortraitTemplate;  // 4:5
    Ref<Component> InstaPortraitAnimator;
    Ref<GameObject> SquareTemplate;  // 1:1
    Ref<Component> SquareAnimator;
    Ref<GameObject> LandscapeTemplate;  // 16:9
    Ref<Component> LandscapeAnimator;

    static void describe(Describer<TemplateData>& describer);
};

// One picture group of a fast-transition orientation: every image of it shows the same photo.
class ImageManager : public Behaviour<ImageManager> {
  public:
    static constexpr std::string_view type_name = "Cadrel.ImageManager";

    ComponentList ImageList;  // UI images

    static void describe(Describer<ImageManager>& describer);
};

// The picture groups of one fast-transition orientation, in the order the photos go in.
class TransitionData : public Behaviour<TransitionData> {
  public:
    static constexpr std::string_view type_name = "Cadrel.TransitionData";

    std::vector<Ref<ImageManager>> ImageList;
    Ref<Component> _Animator;

    static void describe(Describer<TransitionData>& describer);
};

// Makes the template components known by name to scene and template loading.
void register_template_types(TypeRegistry& types);

}  // namespace tavo
