/*
 * Registers the fields of the payload records, each with a short text saying what the value means
 * and in which unit or code. The registrations hold no parsing or checking of their own; the
 * description texts are where the expected form of each value is spelled out.
 */
#include "template/payloads.hpp"

namespace tavo {

// Times, the size code and the video flag are described as text, not numbers. Units differ between
// the two trims: 1.5 seconds is "1.5" for the song but "1500" for the video.
void UserData::describe(Describer<UserData>& describer) {
    describer
        .TAVO_FIELD(
            imagesPath,
            "photo file paths: one a single photo through a filter, more a multi-photo transition")
        .TAVO_FIELD(ParticleBundlePath, "file path of the template archive")
        .TAVO_FIELD(PrefabName, "the template's object template name inside that archive")
        .TAVO_FIELD(SongPath, "file path of the song; empty keeps the template's own song")
        .TAVO_FIELD(AudioStartTime, "start of the song's trim, seconds as decimal text")
        .TAVO_FIELD(AudioEndTime, "end of the song's trim, seconds as decimal text")
        .TAVO_FIELD(CurrentSize, "size code: \"0\" 9:16, \"1\" 4:5, \"2\" 1:1, \"3\" 16:9")
        .TAVO_FIELD(VideoPath, "file path of the user's video (with IsVideo \"1\")")
        .TAVO_FIELD(videoStartPosition, "start of the video's trim, milliseconds as decimal text")
        .TAVO_FIELD(videoEndPosition, "end of the video's trim, milliseconds as decimal text")
        .TAVO_FIELD(IsVideo, "\"1\": the user's video is the background; \"0\": photos");
}

// The order of ImagesPath matters, as it is the order in which the photos are shown.
void MultipleImagesData::describe(Describer<MultipleImagesData>& describer) {
    describer.TAVO_FIELD(ImagesPath, "photo file paths, in the order shown")
        .TAVO_FIELD(TransitionID, "index of the transition in its catalogue, decimal text");
}

// The name here is that of a scene inside the archive, whereas PrefabName in UserData names an
// object template.
void FastTransitionImagesData::describe(Describer<FastTransitionImagesData>& describer) {
    describer.TAVO_FIELD(ImagesPath, "photo file paths, in the order shown")
        .TAVO_FIELD(FastTransitionImageBundlePath, "file path of the fast transition's archive")
        .TAVO_FIELD(FastTransitionImageBundlePrefabName,
                    "the fast transition's scene name inside that archive");
}

// Slot texts and title texts are registered as two separate fields.
void EditableTextData::describe(Describer<EditableTextData>& describer) {
    describer.TAVO_FIELD(_myTextData_particle, "the texts of the template's editable slots")
        .TAVO_FIELD(_myTextData_Title, "the title texts");
}

}  // namespace tavo
