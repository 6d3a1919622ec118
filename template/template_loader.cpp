#include "template/template_loader.hpp"

namespace tavo {

void TemplateLoader::describe(Describer<TemplateLoader>& d) {
    using T = TemplateLoader;
    d.field("ParticleParent", &T::ParticleParent)
        .field("Console", &T::Console)
        .field("_VideoContainer", &T::_VideoContainer)
        .field("_SingleImageContainer", &T::_SingleImageContainer)
        .field("_MultipleImageContainer", &T::_MultipleImageContainer)
        .field("VideoEffectParent", &T::VideoEffectParent)
        .field("VideoEffectDefault", &T::VideoEffectDefault)
        .field("SingleImageTemplateParent", &T::SingleImageTemplateParent)
        .field("MultipleImageTemplateParent", &T::MultipleImageTemplateParent)
        .field("IsDataLoading", &T::IsDataLoading)
        .field("_UserData", &T::_UserData)
        .field("multipleImagesData", &T::multipleImagesData)
        .field("fastTransitionImagesData", &T::fastTransitionImagesData)
        .field("isImagesOrVideoLoadedComplete", &T::isImagesOrVideoLoadedComplete)
        .field("CurrentVideoEffect", &T::CurrentVideoEffect);
}

void TemplateLoader::Awake() {
    instance = this;
}

void TemplateLoader::RestartTransactionInPrafab() {}

}  // namespace tavo
