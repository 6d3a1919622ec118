#pragma once
// The root of a UI tree and how it is scaled to its target.
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/visuals/camera.hpp"

namespace tavo {

class Canvas : public Behaviour<Canvas> {
  public:
    static constexpr std::string_view type_name = "Canvas";
    enum RenderMode { screen_space_overlay = 0, screen_space_camera = 1, world_space = 2 };

    int renderMode = screen_space_overlay;
    Ref<Camera> worldCamera;  // camera-space canvases draw through it
    int sortingOrder = 0;
    float planeDistance = 100;

    static void describe(Describer<Canvas>& d);
};

class CanvasScaler : public Behaviour<CanvasScaler> {
  public:
    static constexpr std::string_view type_name = "CanvasScaler";
    enum ScaleMode { constant_pixel_size = 0, scale_with_screen_size = 1 };

    int uiScaleMode = constant_pixel_size;
    float scaleFactor = 1;
    Vec2 referenceResolution{720, 1280};
    float matchWidthOrHeight = 0;  // 0 follows the width, 1 the height

    static void describe(Describer<CanvasScaler>& d);
    // Canvas units to pixels for a target of this size.
    float scale_for(int width, int height) const;
};

}  // namespace tavo
