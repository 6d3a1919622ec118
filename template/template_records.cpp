/*
 * Tells the reflection layer which fields each template record has and makes the component types
 * known to the type registry. The describe functions pair the members declared in the header with
 * their names, so a field added there must be listed here too before it can be filled from an
 * archive.
 */
#include "template/template_records.hpp"

#include "platform/core/type_registry.hpp"

namespace tavo {

void UserTextList::describe(Describer<UserTextList>& describer) {
    describer.TAVO_FIELD(_PlaceHolder).TAVO_FIELD(_Text).TAVO_FIELD(_TextMeshPro);
}

void ImageData::describe(Describer<ImageData>& describer) {
    describer.TAVO_FIELD(_Image);
}

void ParticleData::describe(Describer<ParticleData>& describer) {
    describer.TAVO_FIELD(_SynchronizablePlugins)
        .TAVO_FIELD(_720X1280)
        .TAVO_FIELD(_720X900)
        .TAVO_FIELD(_720X720)
        .TAVO_FIELD(_Cameras)
        .TAVO_FIELD(AllUsedSynchronizablePlugins)
        .TAVO_FIELD(EditableText);
}

void TemplateData::describe(Describer<TemplateData>& describer) {
    describer.TAVO_FIELD(_SynchronizablePlugins)
        .TAVO_FIELD(AllUsedSynchronizablePlugins)
        .TAVO_FIELD(PortraitTemplate)
        .TAVO_FIELD(PortraitAnimator)
        .TAVO_FIELD(InstaPortraitTemplate)
        .TAVO_FIELD(InstaPortraitAnimator)
        .TAVO_FIELD(SquareTemplate)
        .TAVO_FIELD(SquareAnimator)
        .TAVO_FIELD(LandscapeTemplate)
        .TAVO_FIELD(LandscapeAnimator);
}

void ImageManager::describe(Describer<ImageManager>& describer) {
    describer.TAVO_FIELD(ImageList);
}

void TransitionData::describe(Describer<TransitionData>& describer) {
    describer.TAVO_FIELD(ImageList).TAVO_FIELD(_Animator);
}

// ImageData and UserTextList are not added: they are plain records stored inside components, not
// components themselves.
void register_template_types(TypeRegistry& types) {
    types.add<ParticleData>();
    types.add<TemplateData>();
    types.add<ImageManager>();
    types.add<TransitionData>();
}

}  // namespace tavo
