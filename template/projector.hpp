#pragma once
// The preview's render targets: one main and one user-video target per aspect ratio, created on
// the first frame at sizes that follow the screen, and the on-screen pictures that show them.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/visuals/camera.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/output_sizes.hpp"

namespace tavo {

class Projector : public Behaviour<Projector> {
  public:
    static constexpr std::string_view type_name = "Projector";
    static inline Ref<Projector> instance;
    static constexpr int depth_bits = 100;

    Ref<Camera> MainCamera;   // the template's camera
    Ref<Camera> VideoCamera;  // the user video's camera
    Ref<RenderTexture> _myRenderTexture_720X1280;
    Ref<RenderTexture> _myRenderTexture_720X900;
    Ref<RenderTexture> _myRenderTexture_720X720;
    Ref<RenderTexture> _myRenderTexture_1280X720;
    Ref<RenderTexture> _myRenderTexture_720X1280_Video;
    Ref<RenderTexture> _myRenderTexture_720X900_Video;
    Ref<RenderTexture> _myRenderTexture_720X720_Video;
    Ref<RenderTexture> _myRenderTexture_1280X720_Video;
    Ref<RawImage> PreviewProjector_720X1280;
    Ref<RawImage> PreviewProjector_720X900;
    Ref<RawImage> PreviewProjector_720X720;
    Ref<RawImage> PreviewProjector_1280X720;

    static void describe(Describer<Projector>& d);
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Makes the eight targets for the current screen, unless this scene already has them, and
    // hands them to the state record. Answers whether it made them now.
    bool CreateRenderTextures();
    // Shows the work at a size code: the state record's CurrentSize, both cameras aimed at that
    // code's targets, only that code's picture shown. False (and a log line) for an unknown code.
    bool SelectSize(const std::string& code);

    Ref<RenderTexture>& main_target(SizeCode code);
    Ref<RenderTexture>& video_target(SizeCode code);
    Ref<RawImage>& projection(SizeCode code);

  private:
    // The targets live as long as this component or the state record, whichever is longer.
    std::vector<std::shared_ptr<RenderTexture>> owned_;
    bool created_ = false;
};

}  // namespace tavo
