/*
 * Holds the choices that make up a video, such as song, template, photos, frame, effects and
 * trims, as plain fields on one component. describe lists those fields with their meaning; the
 * other two methods only manage the shared instance, which Awake claims and OnDestroy gives up. No
 * field is checked or computed here, so whoever writes one must keep related fields in step, for
 * example the start and end of a trim.
 */
#include "app/export_controller.hpp"

#include "app/single_instance.hpp"

namespace tavo {

// Flags decide which fields count, by the texts below. With _IsBundle true the template is found
// by _particleObjectName in _currentParticleAssetBundle; with it false the export builds
// _CurrentParticlePrefab. _IsMultiTransaction true goes with _UserImages and
// _CurrentMultipleTransaction, false with _UserImage and a filter. _IsFastTransition marks work
// that has photo, archive, scene name and song fields of its own. kept_render_textures is left out
// of the list because it is not stored and only holds shared ownership of render targets.
void ExportController::describe(Describer<ExportController>& d) {
    // Units differ between the trims: startTime, endTime and the fast transition's audio times are
    // in seconds, videoStartTime and videoEndTime in milliseconds. A song trim from 12 to 27 gives
    // a seek bar of 27 - 12 = 15 seconds, while the same stretch of video is stored as 12000 to
    // 27000. The size codes are strings, so "2" and not 2 stands for 1:1, and each of the four
    // codes has a main and a video layer render target of its own.
    d.TAVO_FIELD(_beatsValue,
                 "the beat-strength slider's value, given to the synchronizers' thresholds",
                 {0, 20})
        .TAVO_FIELD(_sumulationValue,
                    "the simulation-strength slider's value, given to the particles", {0, 30})
        .TAVO_FIELD(
            IsExport,
            "an export was asked for and has not come back; beat settings target the export scene")
        .TAVO_FIELD(VideoQuality, "export quality, the recorded height class: 720, 480 or 360",
                    {360, 720})
        .TAVO_FIELD(_CurrentAudioClip, "the song clip the preview and the export play")
        .TAVO_FIELD(
            AudioPath,
            "file path of the song the user chose; empty while the template's own song plays")
        .TAVO_FIELD(IsRemoveWaterMark, "no watermark is drawn, in the preview or the export")
        .TAVO_FIELD(_myTextData_particle, "the texts of the template's editable text slots")
        .TAVO_FIELD(_myTextData_Title, "the title texts")
        .TAVO_FIELD(_RenderTexture_720X1280,
                    "the preview's main render target for 9:16, reused by the export")
        .TAVO_FIELD(_RenderTexture_720X900,
                    "the preview's main render target for 4:5, reused by the export")
        .TAVO_FIELD(_RenderTexture_720X720,
                    "the preview's main render target for 1:1, reused by the export")
        .TAVO_FIELD(_RenderTexture_1280X720,
                    "the preview's main render target for 16:9, reused by the export")
        .TAVO_FIELD(_myRenderTexture_720X1280_Video, "the video layer's render target for 9:16")
        .TAVO_FIELD(_myRenderTexture_720X900_Video, "the video layer's render target for 4:5")
        .TAVO_FIELD(_myRenderTexture_720X720_Video, "the video layer's render target for 1:1")
        .TAVO_FIELD(_myRenderTexture_1280X720_Video, "the video layer's render target for 16:9")
        .TAVO_FIELD(CurrentSize, "size code: \"0\" 9:16, \"1\" 4:5, \"2\" 1:1, \"3\" 16:9")
        .TAVO_FIELD(startTime, "start of the song's trim, seconds")
        .TAVO_FIELD(endTime,
                    "end of the song's trim, seconds; the seek bar counts endTime - startTime")
        .TAVO_FIELD(VideoLenght, "length of the fast transition's animation, seconds")
        .TAVO_FIELD(_currentParticleAssetBundle, "the template archive now open")
        .TAVO_FIELD(_particleObjectName, "the template's object template name inside that archive")
        .TAVO_FIELD(_CurrentParticlePrefab,
                    "the template the export builds when it did not come from an archive")
        .TAVO_FIELD(_LightMaterial, "the material the export gives filter pictures")
        .TAVO_FIELD(_LayerSprite, "the chosen overlay layer's picture")
        .TAVO_FIELD(_IsBundle, "the template came from an asset archive")
        .TAVO_FIELD(_CurrentFrame, "the decorative frame's archive now open")
        .TAVO_FIELD(_FastTransitionUserImages, "the photos of a fast transition")
        .TAVO_FIELD(_CurrentFastTransitionBundle, "the fast transition's archive now open")
        .TAVO_FIELD(_CurrentFastTransitionPrefabname,
                    "the fast transition's scene name inside that archive")
        .TAVO_FIELD(_IsFastTransition, "the work is a fast transition")
        .TAVO_FIELD(_FastTransitionAudio, "the fast transition's song clip")
        .TAVO_FIELD(_FastTransitionAudioPath, "file path of the fast transition's song")
        .TAVO_FIELD(_FastTransitionAudioStartTime,
                    "start of the fast transition song's trim, seconds")
        .TAVO_FIELD(_FastTransitionAudioEndTime, "end of the fast transition song's trim, seconds")
        .TAVO_FIELD(VideoEffect, "the chosen video effect's object template")
        .TAVO_FIELD(VideoeffectAssetbundle, "the video effect's archive now open")
        .TAVO_FIELD(_UserImages, "the user's photos for a multi-photo transition")
        .TAVO_FIELD(_CurrentMultipleTransaction,
                    "the chosen multi-photo transition's object template")
        .TAVO_FIELD(
            _IsMultiTransaction,
            "the photos run through a multi-photo transition (false: one photo in a filter)")
        .TAVO_FIELD(TransitionID, "index of the chosen transition in its catalogue")
        .TAVO_FIELD(_UserImage, "the single photo")
        .TAVO_FIELD(_CurrnetFilterSelctedIndex, "index of the chosen filter in its catalogue")
        .TAVO_FIELD(_CurrentThemePrefab, "the chosen filter's object template")
        .TAVO_FIELD(IsSelectedVideo, "the user's video is the background")
        .TAVO_FIELD(OriginalVidePath, "file path of the user's video")
        .TAVO_FIELD(_ScaleMode,
                    "how the video fits: \"ScaleToFit\", \"ScaleAndCrop\" or \"StretchToFill\"")
        .TAVO_FIELD(_VideoRendererBackScale, "scale of the video's blurred backdrop")
        .TAVO_FIELD(_VideoRendererBackHeightWight, "size of the video's blurred backdrop")
        .TAVO_FIELD(videoEndTime, "end of the video's trim, milliseconds")
        .TAVO_FIELD(videoStartTime, "start of the video's trim, milliseconds")
        .TAVO_FIELD(RawImageWidth, "shown width of the video's picture (its zoom)")
        .TAVO_FIELD(RawImageHeight, "shown height of the video's picture (its zoom)")
        .TAVO_FIELD(TotalVideoLength, "length of the video being made, seconds")
        .TAVO_FIELD(_FramePrefabName, "the chosen decorative frame's object template name")
        .TAVO_FIELD(_IsFrameSelected, "a decorative frame is chosen")
        .TAVO_FIELD(VideoEffectID, "index of the chosen video effect in its catalogue");
}

void ExportController::Awake() {
    // A second controller, for instance one that arrives with a newly loaded scene, is the one
    // destroyed, so the choices held by the first stay in force.
    claim_single_instance(instance, *this, Duplicate::destroyed_at_once);
}

void ExportController::OnDestroy() {
    // Counterpart of the claim in Awake; both must work on the same instance reference.
    release_single_instance(instance, *this);
}

}  // namespace tavo
