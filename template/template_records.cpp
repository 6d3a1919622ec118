#include "template/template_records.hpp"

#include "platform/core/type_registry.hpp"

namespace tavo {

void UserTextList::describe(Describer<UserTextList>& describer) {
    describer.field("_PlaceHolder", &UserTextList::_PlaceHolder)
        .field("_Text", &UserTextList::_Text)
        .field("_TextMeshPro", &UserTextList::_TextMeshPro);
}

void ImageData::describe(Describer<ImageData>& describer) {
    describer.field("_Image", &ImageData::_Image);
}

void ParticleData::describe(Describer<ParticleData>& describer) {
    describer.field("_SynchronizablePlugins", &ParticleData::_SynchronizablePlugins)
        .field("_720X1280", &ParticleData::_720X1280)
        .field("_720X900", &ParticleData::_720X900)
        .field("_720X720", &ParticleData::_720X720)
        .field("_Cameras", &ParticleData::_Cameras)
        .field("AllUsedSynchronizablePlugins", &ParticleData::AllUsedSynchronizablePlugins)
        .field("EditableText", &ParticleData::EditableText);
}

void TemplateData::describe(Describer<TemplateData>& describer) {
    describer.field("_SynchronizablePlugins", &TemplateData::_SynchronizablePlugins)
        .field("AllUsedSynchronizablePlugins", &TemplateData::AllUsedSynchronizablePlugins)
        .field("PortraitTemplate", &TemplateData::PortraitTemplate)
        .field("PortraitAnimator", &TemplateData::PortraitAnimator)
        .field("InstaPortraitTemplate", &TemplateData::InstaPortraitTemplate)
        .field("InstaPortraitAnimator", &TemplateData::InstaPortraitAnimator)
        .field("SquareTemplate", &TemplateData::SquareTemplate)
        .field("SquareAnimator", &TemplateData::SquareAnimator)
        .field("LandscapeTemplate", &TemplateData::LandscapeTemplate)
        .field("LandscapeAnimator", &TemplateData::LandscapeAnimator);
}

void ImageManager::describe(Describer<ImageManager>& describer) {
    describer.field("ImageList", &ImageManager::ImageList);
}

void TransitionData::describe(Describer<TransitionData>& describer) {
    describer.field("ImageList", &TransitionData::ImageList)
        .field("_Animator", &TransitionData::_Animator);
}

void register_template_types(TypeRegistry& types) {
    types.add<ParticleData>();
    types.add<TemplateData>();
    types.add<ImageManager>();
    types.add<TransitionData>();
}

}  // namespace tavo
