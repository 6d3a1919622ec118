#pragma once
// A camera draws the renderers its culling mask admits into its target (a render texture, or
// the screen when it has none), in depth order with the other cameras.
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/visuals/assets.hpp"

namespace tavo {

class Camera : public Behaviour<Camera> {
  public:
    static constexpr std::string_view type_name = "Camera";
    enum ClearFlags { solid_color = 0, depth_only = 1, nothing = 2 };

    Ref<RenderTexture> targetTexture;
    float depth = 0;
    int cullingMask = -1;  // one bit per layer
    int clearFlags = solid_color;
    Color backgroundColor{0, 0, 0, 1};
    bool orthographic = true;
    float orthographicSize = 5;  // half the view height, in scene units
    float fieldOfView = 60;      // vertical, degrees, when not orthographic
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;

    static void describe(Describer<Camera>& d);
    bool sees_layer(int layer) const { return (cullingMask >> layer) & 1; }
};

}  // namespace tavo
