#include "template/payloads.hpp"

namespace tavo {

void UserData::describe(Describer<UserData>& describer) {
    describer
        .field(
            "imagesPath", &UserData::imagesPath,
            "photo file paths: one a single photo through a filter, more a multi-photo transition")
        .field("ParticleBundlePath", &UserData::ParticleBundlePath,
               "file path of the template archive")
        .field("PrefabName", &UserData::PrefabName,
               "the template's object template name inside that archive")
        .field("SongPath", &UserData::SongPath,
               "file path of the song; empty keeps the template's own song")
        .field("AudioStartTime", &UserData::AudioStartTime,
               "start of the song's trim, seconds as decimal text")
        .field("AudioEndTime", &UserData::AudioEndTime,
               "end of the song's trim, seconds as decimal text")
        .field("CurrentSize", &UserData::CurrentSize,
               "size code: \"0\" 9:16, \"1\" 4:5, \"2\" 1:1, \"3\" 16:9")
        .field("VideoPath", &UserData::VideoPath,
               "file path of the user's video (with IsVideo \"1\")")
        .field("videoStartPosition", &UserData::videoStartPosition,
               "start of the video's trim, milliseconds as decimal text")
        .field("videoEndPosition", &UserData::videoEndPosition,
               "end of the video's trim, milliseconds as decimal text")
        .field("IsVideo", &UserData::IsVideo,
               "\"1\": the user's video is the background; \"0\": photos");
}

void MultipleImagesData::describe(Describer<MultipleImagesData>& describer) {
    describer
        .field("ImagesPath", &MultipleImagesData::ImagesPath,
               "photo file paths, in the order shown")
        .field("TransitionID", &MultipleImagesData::TransitionID,
               "index of the transition in its catalogue, decimal text");
}

void FastTransitionImagesData::describe(Describer<FastTransitionImagesData>& describer) {
    describer
        .field("ImagesPath", &FastTransitionImagesData::ImagesPath,
               "photo file paths, in the order shown")
        .field("FastTransitionImageBundlePath",
               &FastTransitionImagesData::FastTransitionImageBundlePath,
               "file path of the fast transition's archive")
        .field("FastTransitionImageBundlePrefabName",
               &FastTransitionImagesData::FastTransitionImageBundlePrefabName,
               "the fast transition's scene name inside that archive");
}

void EditableTextData::describe(Describer<EditableTextData>& describer) {
    describer
        .field("_myTextData_particle", &EditableTextData::_myTextData_particle,
               "the texts of the template's editable slots")
        .field("_myTextData_Title", &EditableTextData::_myTextData_Title, "the title texts");
}

}  // namespace tavo
