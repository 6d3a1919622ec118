#include "preview/live_preview_creator.hpp"

#include "platform/core/reflection.hpp"

namespace tavo {

void FilterList::describe(Describer<FilterList>& d) {
    d.field("FilterName", &FilterList::FilterName)
        .field("Filter", &FilterList::Filter)
        .field("isNew", &FilterList::isNew);
}

void TransitionList::describe(Describer<TransitionList>& d) {
    d.field("TransitionName", &TransitionList::TransitionName)
        .field("Transition", &TransitionList::Transition)
        .field("isNew", &TransitionList::isNew);
}

void VideoEffectList::describe(Describer<VideoEffectList>& d) {
    d.field("VideoEffectName", &VideoEffectList::VideoEffectName)
        .field("VideoEffect", &VideoEffectList::VideoEffect)
        .field("Thumb", &VideoEffectList::Thumb)
        .field("isNew", &VideoEffectList::isNew);
}

void LivePreviewCreator::describe(Describer<LivePreviewCreator>& d) {
    using Self = LivePreviewCreator;
    d.field("FilterList", &Self::FilterList)
        .field("InstantiatedFilterList", &Self::InstantiatedFilterList)
        .field("LiveFilterList", &Self::LiveFilterList)
        .field("LiveFilterButtonList", &Self::LiveFilterButtonList)
        .field("TransitionList", &Self::TransitionList)
        .field("InstantiatedTransitionList", &Self::InstantiatedTransitionList)
        .field("LiveTransitionList", &Self::LiveTransitionList)
        .field("LiveTransitionButtonList", &Self::LiveTransitionButtonList)
        .field("VideoEffectList", &Self::VideoEffectList)
        .field("InstantiatedVideoEffectList", &Self::InstantiatedVideoEffectList)
        .field("LiveVideoEffectList", &Self::LiveVideoEffectList)
        .field("LiveVideoEffectButtonList", &Self::LiveVideoEffectButtonList)
        .field("LivePreviewContainer", &Self::LivePreviewContainer)
        .field("CurrentXPos", &Self::CurrentXPos)
        .field("ThemeContainer_Portrait", &Self::ThemeContainer_Portrait)
        .field("ThemeContainer_InstaPortrait", &Self::ThemeContainer_InstaPortrait)
        .field("ThemeContainer_Square", &Self::ThemeContainer_Square)
        .field("ThemeContainer_Video", &Self::ThemeContainer_Video)
        .field("ThemePreviewParent", &Self::ThemePreviewParent)
        .field("LivePreviewList", &Self::LivePreviewList)
        .field("FilterSelectPanel", &Self::FilterSelectPanel)
        .field("TransitionSelectPanel", &Self::TransitionSelectPanel)
        .field("VideoEffectSelectPanel", &Self::VideoEffectSelectPanel);
}

void LivePreviewCreator::Awake() {
    instance = this;
}

void LivePreviewCreator::GenerateLivePreviewForFilter(const std::string&) {}
void LivePreviewCreator::GenerateLivePreviewForTransition(const std::string&) {}
void LivePreviewCreator::GenerateLivePreviewForVideoEffect(const std::string&) {}
void LivePreviewCreator::ApplyUserImageToLiveFilter() {}
void LivePreviewCreator::ApplyUserImageToLiveTransition(const std::vector<float>&) {}
void LivePreviewCreator::FilterSelector(int) {}
void LivePreviewCreator::TransitionSelector(int) {}
void LivePreviewCreator::VideoEffectSelector(int) {}
void LivePreviewCreator::ClearAll() {}

}  // namespace tavo
