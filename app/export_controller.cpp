#include "app/export_controller.hpp"

#include "app/single_instance.hpp"

namespace tavo {

void ExportController::describe(Describer<ExportController>& d) {
    using E = ExportController;
    d.field("_beatsValue", &E::_beatsValue)
        .field("_sumulationValue", &E::_sumulationValue)
        .field("IsExport", &E::IsExport)
        .field("VideoQuality", &E::VideoQuality)
        .field("_CurrentAudioClip", &E::_CurrentAudioClip)
        .field("AudioPath", &E::AudioPath)
        .field("IsRemoveWaterMark", &E::IsRemoveWaterMark)
        .field("_myTextData_particle", &E::_myTextData_particle)
        .field("_myTextData_Title", &E::_myTextData_Title)
        .field("_RenderTexture_720X1280", &E::_RenderTexture_720X1280)
        .field("_RenderTexture_720X900", &E::_RenderTexture_720X900)
        .field("_RenderTexture_720X720", &E::_RenderTexture_720X720)
        .field("_RenderTexture_1280X720", &E::_RenderTexture_1280X720)
        .field("_myRenderTexture_720X1280_Video", &E::_myRenderTexture_720X1280_Video)
        .field("_myRenderTexture_720X900_Video", &E::_myRenderTexture_720X900_Video)
        .field("_myRenderTexture_720X720_Video", &E::_myRenderTexture_720X720_Video)
        .field("_myRenderTexture_1280X720_Video", &E::_myRenderTexture_1280X720_Video)
        .field("CurrentSize", &E::CurrentSize)
        .field("startTime", &E::startTime)
        .field("endTime", &E::endTime)
        .field("VideoLenght", &E::VideoLenght)
        .field("_currentParticleAssetBundle", &E::_currentParticleAssetBundle)
        .field("_particleObjectName", &E::_particleObjectName)
        .field("_CurrentParticlePrefab", &E::_CurrentParticlePrefab)
        .field("_LightMaterial", &E::_LightMaterial)
        .field("_LayerSprite", &E::_LayerSprite)
        .field("_IsBundle", &E::_IsBundle)
        .field("_CurrentFrame", &E::_CurrentFrame)
        .field("_FastTransitionUserImages", &E::_FastTransitionUserImages)
        .field("_CurrentFastTransitionBundle", &E::_CurrentFastTransitionBundle)
        .field("_CurrentFastTransitionPrefabname", &E::_CurrentFastTransitionPrefabname)
        .field("_IsFastTransition", &E::_IsFastTransition)
        .field("_FastTransitionAudio", &E::_FastTransitionAudio)
        .field("_FastTransitionAudioPath", &E::_FastTransitionAudioPath)
        .field("_FastTransitionAudioStartTime", &E::_FastTransitionAudioStartTime)
        .field("_FastTransitionAudioEndTime", &E::_FastTransitionAudioEndTime)
        .field("VideoEffect", &E::VideoEffect)
        .field("VideoeffectAssetbundle", &E::VideoeffectAssetbundle)
        .field("_UserImages", &E::_UserImages)
        .field("_CurrentMultipleTransaction", &E::_CurrentMultipleTransaction)
        .field("_IsMultiTransaction", &E::_IsMultiTransaction)
        .field("TransitionID", &E::TransitionID)
        .field("_UserImage", &E::_UserImage)
        .field("_CurrnetFilterSelctedIndex", &E::_CurrnetFilterSelctedIndex)
        .field("_CurrentThemePrefab", &E::_CurrentThemePrefab)
        .field("IsSelectedVideo", &E::IsSelectedVideo)
        .field("OriginalVidePath", &E::OriginalVidePath)
        .field("_ScaleMode", &E::_ScaleMode)
        .field("_VideoRendererBackScale", &E::_VideoRendererBackScale)
        .field("_VideoRendererBackHeightWight", &E::_VideoRendererBackHeightWight)
        .field("videoEndTime", &E::videoEndTime)
        .field("videoStartTime", &E::videoStartTime)
        .field("RawImageWidth", &E::RawImageWidth)
        .field("RawImageHeight", &E::RawImageHeight)
        .field("TotalVideoLength", &E::TotalVideoLength)
        .field("_FramePrefabName", &E::_FramePrefabName)
        .field("_IsFrameSelected", &E::_IsFrameSelected)
        .field("VideoEffectID", &E::VideoEffectID);
}

void ExportController::Awake() {
    claim_single_instance(instance, *this, Duplicate::destroyed_at_once);
}

void ExportController::OnDestroy() {
    release_single_instance(instance, *this);
}

}  // namespace tavo
