/*
 * Sizes and places the preview area from the control canvas. CalculatePreview takes the canvas
 * size from control_canvas_size, derives the preview height and the 9:16 view from it, and then
 * sizes the background, the Projector's pictures and the seek bar and moves the side controls.
 * Start does this once for the first frame, and a whole template load does it again. The results
 * stay in the public fields.
 */
#include "template/set_resolution.hpp"

#include "app/preferences.hpp"
#include "platform/core/engine.hpp"
#include "platform/visuals/canvas.hpp"
#include "template/projector.hpp"

namespace tavo {

void SetResolution::describe(Describer<SetResolution>& d) {
    d.TAVO_FIELD(BeatSlider)
        .TAVO_FIELD(SimulationSlider)
        .TAVO_FIELD(RefreshBeatSlider)
        .TAVO_FIELD(RefreshSimulationSlider)
        .TAVO_FIELD(FavParticleButton)
        .TAVO_FIELD(LayerButton)
        .TAVO_FIELD(CurrentSecond)
        .TAVO_FIELD(TotalSecong)
        .TAVO_FIELD(_ControlCanvas)
        .TAVO_FIELD(_PreviewBack)
        .TAVO_FIELD(_TimeSeekBar)
        .TAVO_FIELD(_LivePreviewSection)
        .TAVO_FIELD(_BottomPanelScroller)
        .TAVO_FIELD(_ThemeCanvas)
        .TAVO_FIELD(_BackSupport)
        .TAVO_FIELD(_RightSideObject)
        .TAVO_FIELD(_LeftSideObject)
        .TAVO_FIELD(_myPreviewHeight)
        .TAVO_FIELD(Native_9_16)
        .TAVO_FIELD(PortraitViewX)
        .TAVO_FIELD(PortraitViewY);
}

void SetResolution::Awake() {
    instance = this;
    float width = static_cast<float>(engine().screen.width);
    // The height is 16/9 of the width: a screen 1080 wide gives about 1920.
    Native_9_16 = {width, width * 177.778f / 100};
}

void SetResolution::Start() {
    // Done here and not in Awake, so that a Projector which has awakened by now is found and its
    // pictures are sized as well.
    CalculatePreview(first_frame_percentage);
    engine().screen.full_screen = true;
    Preferences::SetString("IsLibLoaded", "1");
}

void SetResolution::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
}

Vec2 SetResolution::control_canvas_size() const {
    const GameObject* canvas_object = _ControlCanvas.get();
    if (!canvas_object) {
        // Without a control canvas the size is zero, and the layout computed from it collapses to
        // zero too.
        return {};
    }
    const Canvas* canvas = canvas_object->get_component<Canvas>();
    if (canvas && canvas->renderMode != Canvas::world_space) {
        const Screen& screen = engine().screen;
        const CanvasScaler* scaler = canvas_object->get_component<CanvasScaler>();
        float scale = scaler ? scaler->scale_for(screen.width, screen.height) : 1.0f;
        // The scale is a divisor, so zero or less is replaced by 1. A 1080 by 1920 screen at scale
        // 1.5 gives a canvas of 720 by 1280.
        if (scale <= 0) {
            scale = 1;
        }
        return {static_cast<float>(screen.width) / scale,
                static_cast<float>(screen.height) / scale};
    }
    return canvas_object->rect.size_delta;
}

namespace {

void set_size(const Ref<GameObject>& object, float width, float height) {
    if (GameObject* target = object.get()) {
        target->rect.size_delta = {width, height};
    }
}

void set_size(const Ref<RawImage>& picture, float width, float height) {
    if (RawImage* target = picture.get()) {
        target->game_object().rect.size_delta = {width, height};
    }
}

void move_to_x(const std::vector<Ref<GameObject>>& controls, float x) {
    for (const Ref<GameObject>& control : controls) {
        if (GameObject* target = control.get()) {
            // UI controls are placed by their rectangle, scene objects by their transform.
            if (target->has_rect) {
                target->rect.anchored_position.x = x;
            } else {
                target->transform.local_position.x = x;
            }
        }
    }
}

}  // namespace

void SetResolution::CalculatePreview(float Percentage) {
    Vec2 canvas = control_canvas_size();
    // For a canvas of 720 by 1280 and 65 percent, the height is 832 and the view width 468, since
    // 56.25 percent is 9/16.
    _myPreviewHeight = canvas.y * Percentage / 100;
    set_size(_PreviewBack, canvas.x, _myPreviewHeight);
    PortraitViewX = _myPreviewHeight * 56.25f / 100;
    PortraitViewY = _myPreviewHeight;
    if (Projector* projector = Projector::instance.get()) {
        set_size(projector->PreviewProjector_720X1280, PortraitViewX, PortraitViewY);
        // The three pictures share one width and differ in height: with a width of 468 they are
        // 832, 585 (900/720 is 1.25) and 468 high. The 1280X720 picture is not resized here.
        set_size(projector->PreviewProjector_720X900, PortraitViewX, PortraitViewX * 125 / 100);
        set_size(projector->PreviewProjector_720X720, PortraitViewX, PortraitViewX);
    }
    set_size(_TimeSeekBar, canvas.x, PortraitViewY);
    set_size(_BackSupport, PortraitViewX, _myPreviewHeight);
    // This is the mean of half the view width and half the canvas width, the middle of the gap
    // beside a centred view: 234 and 360 give 297. The left side takes the same distance negated.
    float side = 0.25f * (PortraitViewX + canvas.x);
    move_to_x(_RightSideObject, side);
    move_to_x(_LeftSideObject, -side);
}

void SetResolution::show_side_controls(bool shown) {
    // Index 7 is the eighth control. Each index is checked against the list, so a shorter list
    // just has fewer controls switched.
    for (std::size_t i : {std::size_t{0}, std::size_t{7}}) {
        if (i < _RightSideObject.size()) {
            if (GameObject* control = _RightSideObject[i].get()) {
                control->set_active(shown);
            }
        }
    }
    for (std::size_t i = 0; i < 3 && i < _LeftSideObject.size(); ++i) {
        if (GameObject* control = _LeftSideObject[i].get()) {
            control->set_active(shown);
        }
    }
}

}  // namespace tavo
