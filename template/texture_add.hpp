#pragma once
// The export scene's quality switch: the main camera draws into the target of the size code's
// orientation at the chosen quality, and only the objects and pictures of that pair are shown.
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/camera.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/output_sizes.hpp"

namespace tavo {

class TextureAdd : public Behaviour<TextureAdd> {
  public:
    static constexpr std::string_view type_name = "TextureAdd";
    static inline Ref<TextureAdd> instance;

    enum class Orientation { portrait = 0, landscape = 1, square = 2, stretcher = 3 };
    static constexpr std::array<int, 3> qualities{720, 480, 360};

    Ref<RenderTexture> _Portrait_720;
    Ref<RenderTexture> _Portrait_480;
    Ref<RenderTexture> _Portrait_360;
    Ref<RenderTexture> _Landscape_720;
    Ref<RenderTexture> _Landscape_480;
    Ref<RenderTexture> _Landscape_360;
    Ref<RenderTexture> _Square_720;
    Ref<RenderTexture> _Square_480;
    Ref<RenderTexture> _Square_360;
    Ref<RenderTexture> _Strechar_720;
    Ref<RenderTexture> _Strechar_480;
    Ref<RenderTexture> _Strechar_360;
    Ref<Camera> MainCamera;
    Ref<Camera> _FinalOutPutCamera;
    Ref<GameObject> _720;
    Ref<GameObject> _480;
    Ref<GameObject> _360;
    Ref<RawImage> _PortraitFinalOutPut_720;
    Ref<RawImage> _PortraitFinalOutPut_480;
    Ref<RawImage> _PortraitFinalOutPut_360;
    Ref<RawImage> _LandscapeFinalOutPut_720;
    Ref<RawImage> _LandscapeFinalOutPut_480;
    Ref<RawImage> _LandscapeFinalOutPut_360;
    Ref<RawImage> _SquareFinalOutPut_720;
    Ref<RawImage> _SquareFinalOutPut_480;
    Ref<RawImage> _SquareFinalOutPut_360;
    Ref<RawImage> _Preview_PortraitFinalOutPut;
    Ref<RawImage> _Preview_LandscapeFinalOutPut;
    Ref<RawImage> _Preview_SquareFinalOutPut;

    static void describe(Describer<TextureAdd>& d);
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Applies the state record's size code and quality. Code "1" changes nothing; an unknown
    // code or quality is logged and changes nothing.
    void ApplyQuality();
    // The slideshow export: the final-output camera draws into the stretcher target of the
    // state record's quality.
    void PointFinalOutputAtStretcher();

    Ref<RenderTexture>& target(Orientation orientation, int quality_index);
    Ref<RawImage>& final_output(Orientation orientation, int quality_index);
    Ref<RawImage>& preview_picture(Orientation orientation);

  private:
    void make_missing_targets();
    std::vector<std::unique_ptr<RenderTexture>> owned_;
};

}  // namespace tavo
