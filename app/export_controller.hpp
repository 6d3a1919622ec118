#pragma once
// The composition half of the state record: one instance, kept across scene loads.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/text_data.hpp"
#include "platform/core/component.hpp"
#include "platform/visuals/assets.hpp"

namespace tavo {

class ExportController : public Behaviour<ExportController> {
  public:
    static constexpr std::string_view type_name = "ExportController";
    static inline Ref<ExportController> instance;

    float _beatsValue = 0;
    float _sumulationValue = 0;
    bool IsExport = false;
    int VideoQuality = 0;
    Ref<Object> _CurrentAudioClip;
    std::string AudioPath;
    bool IsRemoveWaterMark = false;
    TextData _myTextData_particle;
    TextData _myTextData_Title;
    Ref<RenderTexture> _RenderTexture_720X1280;
    Ref<RenderTexture> _RenderTexture_720X900;
    Ref<RenderTexture> _RenderTexture_720X720;
    Ref<RenderTexture> _RenderTexture_1280X720;
    Ref<RenderTexture> _myRenderTexture_720X1280_Video;
    Ref<RenderTexture> _myRenderTexture_720X900_Video;
    Ref<RenderTexture> _myRenderTexture_720X720_Video;
    Ref<RenderTexture> _myRenderTexture_1280X720_Video;
    std::string CurrentSize;
    float startTime = 0;
    float endTime = 0;
    float VideoLenght = 0;
    Ref<Object> _currentParticleAssetBundle;
    std::string _particleObjectName;
    Ref<Object> _CurrentParticlePrefab;
    Ref<Object> _LightMaterial;
    Ref<Object> _LayerSprite;
    bool _IsBundle = false;
    Ref<Object> _CurrentFrame;
    std::vector<Ref<Object>> _FastTransitionUserImages;
    Ref<Object> _CurrentFastTransitionBundle;
    std::string _CurrentFastTransitionPrefabname;
    bool _IsFastTransition = false;
    Ref<Object> _FastTransitionAudio;
    std::string _FastTransitionAudioPath;
    float _FastTransitionAudioStartTime = 0;
    float _FastTransitionAudioEndTime = 0;
    Ref<Object> VideoEffect;
    Ref<Object> VideoeffectAssetbundle;
    std::vector<Ref<Object>> _UserImages;
    Ref<Object> _CurrentMultipleTransaction;
    bool _IsMultiTransaction = false;
    int TransitionID = 0;
    Ref<Object> _UserImage;
    int _CurrnetFilterSelctedIndex = 0;
    Ref<Object> _CurrentThemePrefab;
    bool IsSelectedVideo = false;
    std::string OriginalVidePath;
    std::string _ScaleMode;
    Vec3 _VideoRendererBackScale;
    Vec2 _VideoRendererBackHeightWight;
    float videoEndTime = 0;
    float videoStartTime = 0;
    float RawImageWidth = 0;
    float RawImageHeight = 0;
    float TotalVideoLength = 0;
    // The chosen decorative frame's object template name and whether one is chosen.
    std::string _FramePrefabName;
    bool _IsFrameSelected = false;
    int VideoEffectID = 0;  // index of the chosen video effect in its catalogue

    // Not stored: keeps the preview's render targets alive after their scene is gone, so the
    // export scene can still draw into them.
    std::vector<std::shared_ptr<RenderTexture>> kept_render_textures;

    static void describe(Describer<ExportController>& d);
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace tavo
