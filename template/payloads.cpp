#include "template/payloads.hpp"

namespace tavo {

void UserData::describe(Describer<UserData>& describer) {
    describer.field("imagesPath", &UserData::imagesPath)
        .field("ParticleBundlePath", &UserData::ParticleBundlePath)
        .field("PrefabName", &UserData::PrefabName)
        .field("SongPath", &UserData::SongPath)
        .field("AudioStartTime", &UserData::AudioStartTime)
        .field("AudioEndTime", &UserData::AudioEndTime)
        .field("CurrentSize", &UserData::CurrentSize)
        .field("VideoPath", &UserData::VideoPath)
        .field("videoStartPosition", &UserData::videoStartPosition)
        .field("videoEndPosition", &UserData::videoEndPosition)
        .field("IsVideo", &UserData::IsVideo);
}

void MultipleImagesData::describe(Describer<MultipleImagesData>& describer) {
    describer.field("ImagesPath", &MultipleImagesData::ImagesPath)
        .field("TransitionID", &MultipleImagesData::TransitionID);
}

void FastTransitionImagesData::describe(Describer<FastTransitionImagesData>& describer) {
    describer.field("ImagesPath", &FastTransitionImagesData::ImagesPath)
        .field("FastTransitionImageBundlePath",
               &FastTransitionImagesData::FastTransitionImageBundlePath)
        .field("FastTransitionImageBundlePrefabName",
               &FastTransitionImagesData::FastTransitionImageBundlePrefabName);
}

void EditableTextData::describe(Describer<EditableTextData>& describer) {
    describer.field("_myTextData_particle", &EditableTextData::_myTextData_particle)
        .field("_myTextData_Title", &EditableTextData::_myTextData_Title);
}

}  // namespace tavo
