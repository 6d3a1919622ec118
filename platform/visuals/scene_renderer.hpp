#pragma once
// Turns the scene into draw lists per camera and has the compositor draw them: cameras into
// their render textures and onto the screen by depth, then the overlay canvases.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/render/compositor.hpp"
#include "platform/visuals/camera.hpp"

namespace tavo {

class Canvas;

// A component that draws itself among the scene's renderers (particle systems, say).
class SceneDrawable {
  public:
    virtual ~SceneDrawable() = default;
    virtual int sorting_order() const { return 0; }
    // `object_to_pixels` maps the object's own space to target pixels, `world_to_pixels` the
    // scene's; `target_height` is in pixels.
    virtual void draw(const render::Affine2D& object_to_pixels,
                      const render::Affine2D& world_to_pixels, float target_height,
                      render::DrawList& list) const = 0;
};

// A UI component that draws itself in its laid-out rectangle (a video display, say).
class UIDrawable {
  public:
    virtual ~UIDrawable() = default;
    // `element_to_pixels` maps the element's local units (origin top-left, y down) to target
    // pixels; `local` is its rectangle in those units.
    virtual void draw(const render::Affine2D& element_to_pixels, const render::Rectangle& local,
                      render::DrawList& list) const = 0;
};

// A component that draws on the finished screen in pixels, over everything (diagnostics).
class ScreenDrawable {
  public:
    virtual ~ScreenDrawable() = default;
    virtual void draw_on_screen(render::DrawList& list) const = 0;
};

// Where one UI element lies on the screen as drawn: its local units (origin top-left, y down)
// to screen pixels, its rectangle in those units and the masks above it.
struct UIPlace {
    const GameObject* object = nullptr;
    render::Affine2D element_to_pixels;
    render::Rectangle local;
    std::optional<render::PixelBox> clip;
};

class SceneRenderer {
  public:
    // `every_frame`: draw in the engine's render stage each frame (window, recording); when
    // false the scene is drawn only when asked (headless sessions).
    SceneRenderer(Engine& engine, bool every_frame, int threads = 0);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws every enabled camera and composes the screen.
    void render_frame();
    const PixelImage& screen() const { return screen_; }
    // Draws these cameras again at another size into a fresh 32-bit frame, screen canvases of
    // those cameras included (the recorder's input).
    std::shared_ptr<const PixelImage> render_cameras(const std::vector<Camera*>& cameras, int width,
                                                     int height);
    // Writes the composed screen as PNG (under a temporary name, then renamed).
    bool write_screenshot(const std::filesystem::path& file);

    render::Compositor& compositor() { return compositor_; }

    // The draw list one camera would draw into a target of that size (tests look at it).
    render::DrawList camera_list(const Camera& camera, int width, int height);
    // The UI elements drawn onto a screen of that size, in drawing order (the last on top):
    // world and camera canvases of the cameras that draw onto the screen, then the overlays.
    std::vector<UIPlace> screen_layout(int width, int height) const;

  private:
    struct Collected;
    Collected collect() const;
    // `places`, when given, receives where each UI element was laid out.
    render::DrawList build_camera_list(const Collected& scene, const Camera& camera, int width,
                                       int height, std::vector<UIPlace>* places = nullptr) const;
    void add_world_items(const Collected& scene, const Camera& camera, int width, int height,
                         render::DrawList& list, std::vector<UIPlace>* places) const;
    void add_canvas(const GameObject& canvas_object, const render::Affine2D& canvas_to_pixels,
                    const render::Rectangle& root, render::DrawList& list,
                    std::vector<UIPlace>* places) const;
    void add_overlay_canvases(const Collected& scene, render::DrawList& list, int width, int height,
                              std::vector<UIPlace>* places = nullptr) const;

    // The lists drawn into targets in one call, in drawing order.
    using TargetLists = std::vector<std::pair<render::RenderTarget*, render::DrawList>>;
    // The frame of a recorded list that begins with a whole target drawn in this call: that
    // target's own buffer with the rest of the list drawn over it, the target giving it up
    // (see RenderTarget::give_up_frame), which keeps that target's lists from `drawn` for
    // drawing it again. None when the frame cannot be taken that way.
    std::shared_ptr<const PixelImage> draw_over_composition(render::DrawList& list,
                                                            TargetLists& drawn, int width,
                                                            int height);

    Engine& engine_;
    render::Compositor compositor_;
    PixelImage screen_;
    int hook_ = 0;
    // The frame whose render targets were drawn last.
    std::uint64_t targets_drawn_in_frame_ = ~std::uint64_t{0};
};

}  // namespace tavo
