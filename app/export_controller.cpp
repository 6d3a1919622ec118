#include "app/export_controller.hpp"

#include "app/single_instance.hpp"

namespace tavo {

void ExportController::describe(Describer<ExportController>& d) {
    using E = ExportController;
    d.field("_beatsValue", &E::_beatsValue,
            "the beat-strength slider's value, given to the synchronizers' thresholds", {0, 20})
        .field("_sumulationValue", &E::_sumulationValue,
               "the simulation-strength slider's value, given to the particles", {0, 30})
        .field(
            "IsExport", &E::IsExport,
            "an export was asked for and has not come back; beat settings target the export scene")
        .field("VideoQuality", &E::VideoQuality,
               "export quality, the recorded height class: 720, 480 or 360", {360, 720})
        .field("_CurrentAudioClip", &E::_CurrentAudioClip,
               "the song clip the preview and the export play")
        .field("AudioPath", &E::AudioPath,
               "file path of the song the user chose; empty while the template's own song plays")
        .field("IsRemoveWaterMark", &E::IsRemoveWaterMark,
               "no watermark is drawn, in the preview or the export")
        .field("_myTextData_particle", &E::_myTextData_particle,
               "the texts of the template's editable text slots")
        .field("_myTextData_Title", &E::_myTextData_Title, "the title texts")
        .field("_RenderTexture_720X1280", &E::_RenderTexture_720X1280,
               "the preview's main render target for 9:16, reused by the export")
        .field("_RenderTexture_720X900", &E::_RenderTexture_720X900,
               "the preview's main render target for 4:5, reused by the export")
        .field("_RenderTexture_720X720", &E::_RenderTexture_720X720,
               "the preview's main render target for 1:1, reused by the export")
        .field("_RenderTexture_1280X720", &E::_RenderTexture_1280X720,
               "the preview's main render target for 16:9, reused by the export")
        .field("_myRenderTexture_720X1280_Video", &E::_myRenderTexture_720X1280_Video,
               "the video layer's render target for 9:16")
        .field("_myRenderTexture_720X900_Video", &E::_myRenderTexture_720X900_Video,
               "the video layer's render target for 4:5")
        .field("_myRenderTexture_720X720_Video", &E::_myRenderTexture_720X720_Video,
               "the video layer's render target for 1:1")
        .field("_myRenderTexture_1280X720_Video", &E::_myRenderTexture_1280X720_Video,
               "the video layer's render target for 16:9")
        .field("CurrentSize", &E::CurrentSize,
               "size code: \"0\" 9:16, \"1\" 4:5, \"2\" 1:1, \"3\" 16:9")
        .field("startTime", &E::startTime, "start of the song's trim, seconds")
        .field("endTime", &E::endTime,
               "end of the song's trim, seconds; the seek bar counts endTime - startTime")
        .field("VideoLenght", &E::VideoLenght, "length of the fast transition's animation, seconds")
        .field("_currentParticleAssetBundle", &E::_currentParticleAssetBundle,
               "the template archive now open")
        .field("_particleObjectName", &E::_particleObjectName,
               "the template's object template name inside that archive")
        .field("_CurrentParticlePrefab", &E::_CurrentParticlePrefab,
               "the template the export builds when it did not come from an archive")
        .field("_LightMaterial", &E::_LightMaterial,
               "the material the export gives filter pictures")
        .field("_LayerSprite", &E::_LayerSprite, "the chosen overlay layer's picture")
        .field("_IsBundle", &E::_IsBundle, "the template came from an asset archive")
        .field("_CurrentFrame", &E::_CurrentFrame, "the decorative frame's archive now open")
        .field("_FastTransitionUserImages", &E::_FastTransitionUserImages,
               "the photos of a fast transition")
        .field("_CurrentFastTransitionBundle", &E::_CurrentFastTransitionBundle,
               "the fast transition's archive now open")
        .field("_CurrentFastTransitionPrefabname", &E::_CurrentFastTransitionPrefabname,
               "the fast transition's scene name inside that archive")
        .field("_IsFastTransition", &E::_IsFastTransition, "the work is a fast transition")
        .field("_FastTransitionAudio", &E::_FastTransitionAudio, "the fast transition's song clip")
        .field("_FastTransitionAudioPath", &E::_FastTransitionAudioPath,
               "file path of the fast transition's song")
        .field("_FastTransitionAudioStartTime", &E::_FastTransitionAudioStartTime,
               "start of the fast transition song's trim, seconds")
        .field("_FastTransitionAudioEndTime", &E::_FastTransitionAudioEndTime,
               "end of the fast transition song's trim, seconds")
        .field("VideoEffect", &E::VideoEffect, "the chosen video effect's object template")
        .field("VideoeffectAssetbundle", &E::VideoeffectAssetbundle,
               "the video effect's archive now open")
        .field("_UserImages", &E::_UserImages, "the user's photos for a multi-photo transition")
        .field("_CurrentMultipleTransaction", &E::_CurrentMultipleTransaction,
               "the chosen multi-photo transition's object template")
        .field("_IsMultiTransaction", &E::_IsMultiTransaction,
               "the photos run through a multi-photo transition (false: one photo in a filter)")
        .field("TransitionID", &E::TransitionID, "index of the chosen transition in its catalogue")
        .field("_UserImage", &E::_UserImage, "the single photo")
        .field("_CurrnetFilterSelctedIndex", &E::_CurrnetFilterSelctedIndex,
               "index of the chosen filter in its catalogue")
        .field("_CurrentThemePrefab", &E::_CurrentThemePrefab,
               "the chosen filter's object template")
        .field("IsSelectedVideo", &E::IsSelectedVideo, "the user's video is the background")
        .field("OriginalVidePath", &E::OriginalVidePath, "file path of the user's video")
        .field("_ScaleMode", &E::_ScaleMode,
               "how the video fits: \"ScaleToFit\", \"ScaleAndCrop\" or \"StretchToFill\"")
        .field("_VideoRendererBackScale", &E::_VideoRendererBackScale,
               "scale of the video's blurred backdrop")
        .field("_VideoRendererBackHeightWight", &E::_VideoRendererBackHeightWight,
               "size of the video's blurred backdrop")
        .field("videoEndTime", &E::videoEndTime, "end of the video's trim, milliseconds")
        .field("videoStartTime", &E::videoStartTime, "start of the video's trim, milliseconds")
        .field("RawImageWidth", &E::RawImageWidth, "shown width of the video's picture (its zoom)")
        .field("RawImageHeight", &E::RawImageHeight,
               "shown height of the video's picture (its zoom)")
        .field("TotalVideoLength", &E::TotalVideoLength, "length of the video being made, seconds")
        .field("_FramePrefabName", &E::_FramePrefabName,
               "the chosen decorative frame's object template name")
        .field("_IsFrameSelected", &E::_IsFrameSelected, "a decorative frame is chosen")
        .field("VideoEffectID", &E::VideoEffectID,
               "index of the chosen video effect in its catalogue");
}

void ExportController::Awake() {
    claim_single_instance(instance, *this, Duplicate::destroyed_at_once);
}

void ExportController::OnDestroy() {
    release_single_instance(instance, *this);
}

}  // namespace tavo
