#include "platform/visuals/pointer_events.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "platform/visuals/ui_components.hpp"

namespace tavo {

namespace {

// How far (pixels) a press inside a scroll view moves before it drags the view instead of
// clicking what it pressed.
constexpr float drag_threshold = 8;

// Where the pointer stands on the drawn UI: the topmost element that takes the pointer, the
// control that answers for it (itself or the nearest above it) and the scroll view around it.
struct Hit {
    const UIPlace* place = nullptr;
    Component* control = nullptr;  // a Button, Toggle or Slider
    ScrollRect* scroller = nullptr;
};

Component* control_of(const GameObject& object) {
    for (const auto& component : object.components()) {
        Component* each = component.get();
        if (each->alive() && each->enabled() &&
            (dynamic_cast<Button*>(each) || dynamic_cast<Toggle*>(each) ||
             dynamic_cast<Slider*>(each))) {
            return each;
        }
    }
    return nullptr;
}

ScrollRect* scroller_of(const GameObject& object) {
    ScrollRect* scroller = object.get_component<ScrollRect>();
    return scroller && scroller->alive() && scroller->enabled() ? scroller : nullptr;
}

// Drawn graphics take the pointer unless they say otherwise (a label without text draws nothing
// and takes nothing); buttons, toggles and sliders take it over their whole rectangle even with
// nothing drawn there. A scroll view takes what its content's graphics take.
bool takes_pointer(const GameObject& object) {
    for (const auto& component : object.components()) {
        const Component* each = component.get();
        if (!each->alive() || !each->enabled()) {
            continue;
        }
        if (auto* image = dynamic_cast<const Image*>(each)) {
            if (image->raycastTarget) {
                return true;
            }
        } else if (auto* raw = dynamic_cast<const RawImage*>(each)) {
            if (raw->raycastTarget) {
                return true;
            }
        } else if (auto* text = dynamic_cast<const Text*>(each)) {
            if (text->raycastTarget && !text->text.empty()) {
                return true;
            }
        } else if (auto* rich = dynamic_cast<const RichText*>(each)) {
            if (rich->raycastTarget && !rich->text.empty()) {
                return true;
            }
        } else if (dynamic_cast<const UIDrawable*>(each)) {
            return true;
        }
    }
    return control_of(object) != nullptr;
}

// The point in the element's local units (origin top-left, y down).
render::Vector2 local_point(const UIPlace& place, float x, float y) {
    return place.element_to_pixels.inverse().apply(x, y);
}

bool contains(const UIPlace& place, float x, float y) {
    if (place.local.empty() || !place.element_to_pixels.invertible()) {
        return false;
    }
    if (place.clip && !(x >= place.clip->left && x < place.clip->right && y >= place.clip->top &&
                        y < place.clip->bottom)) {
        return false;
    }
    render::Vector2 at = local_point(place, x, y);
    return at.x >= place.local.x && at.x < place.local.x + place.local.width &&
           at.y >= place.local.y && at.y < place.local.y + place.local.height;
}

const UIPlace* place_of(const std::vector<UIPlace>& places, const GameObject* object) {
    // The last drawn: an object is laid out once per screen camera that shows it.
    for (auto each = places.rbegin(); each != places.rend(); ++each) {
        if (each->object == object) {
            return &*each;
        }
    }
    return nullptr;
}

// The pointer state between events, kept as an engine service.
class PointerInput {
  public:
    bool deliver(Engine& engine, const PointerEvent& event);

  private:
    std::vector<UIPlace> layout(Engine& engine);
    Hit hit_at(const std::vector<UIPlace>& places, float x, float y) const;
    void hover(Button* button);
    void release_hold();
    void move_slider(Slider& slider, const std::vector<UIPlace>& places, float x, float y);
    bool drag(const std::vector<UIPlace>& places, float x, float y);

    std::unique_ptr<SceneRenderer> own_renderer_;  // when the engine has no renderer
    Ref<Component> pressed_;
    Ref<ScrollRect> scroller_;
    Ref<Button> hovered_;
    float press_x_ = 0, press_y_ = 0, last_x_ = 0, last_y_ = 0;
    bool dragging_ = false;
};

std::vector<UIPlace> PointerInput::layout(Engine& engine) {
    SceneRenderer* renderer = engine.service<SceneRenderer>();
    if (!renderer) {
        if (!own_renderer_) {
            own_renderer_ = std::make_unique<SceneRenderer>(engine, false, 1);
        }
        renderer = own_renderer_.get();
    }
    return renderer->screen_layout(engine.screen.width, engine.screen.height);
}

Hit PointerInput::hit_at(const std::vector<UIPlace>& places, float x, float y) const {
    Hit hit;
    for (auto each = places.rbegin(); each != places.rend(); ++each) {
        if (each->object->alive() && takes_pointer(*each->object) && contains(*each, x, y)) {
            hit.place = &*each;
            break;
        }
    }
    for (const GameObject* object = hit.place ? hit.place->object : nullptr; object;
         object = object->parent()) {
        if (!hit.control) {
            hit.control = control_of(*object);
        }
        if (!hit.scroller) {
            hit.scroller = scroller_of(*object);
        }
    }
    return hit;
}

void PointerInput::hover(Button* button) {
    Button* before = hovered_.get();
    if (before == button) {
        return;
    }
    if (before) {
        before->hovered = false;
    }
    if (button) {
        button->hovered = true;
    }
    hovered_ = button;
}

void PointerInput::release_hold() {
    if (auto* button = dynamic_cast<Button*>(pressed_.get())) {
        button->held = false;
    }
    pressed_.reset();
}

void PointerInput::move_slider(Slider& slider, const std::vector<UIPlace>& places, float x,
                               float y) {
    const UIPlace* place = place_of(places, &slider.game_object());
    if (!place || place->local.empty() || !place->element_to_pixels.invertible()) {
        return;
    }
    render::Vector2 at = local_point(*place, x, y);
    slider.move_to(static_cast<float>((at.x - place->local.x) / place->local.width));
}

bool PointerInput::drag(const std::vector<UIPlace>& places, float x, float y) {
    ScrollRect* scroller = scroller_.get();
    const UIPlace* place = scroller ? place_of(places, &scroller->game_object()) : nullptr;
    if (!place || !place->element_to_pixels.invertible()) {
        return false;
    }
    render::Vector2 from = local_point(*place, last_x_, last_y_);
    render::Vector2 to = local_point(*place, x, y);
    // Local units run down; the view's content moves in its parent's units, which run up.
    Vec2 delta{static_cast<float>(to.x - from.x), static_cast<float>(from.y - to.y)};
    return scroller->scroll_by(delta, {place->local.width, place->local.height});
}

bool PointerInput::deliver(Engine& engine, const PointerEvent& event) {
    const float x = event.x, y = event.y;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(event.scroll_x) ||
        !std::isfinite(event.scroll_y)) {
        return false;  // a broken event moves nothing
    }
    std::vector<UIPlace> places = layout(engine);
    Hit hit = hit_at(places, x, y);
    auto* hit_button = dynamic_cast<Button*>(hit.control);
    switch (event.kind) {
        case PointerEvent::Kind::press: {
            release_hold();
            dragging_ = false;
            press_x_ = last_x_ = x;
            press_y_ = last_y_ = y;
            pressed_ = hit.control;
            scroller_ = hit.scroller;
            hover(hit_button);
            if (hit_button) {
                hit_button->held = true;
            } else if (auto* slider = dynamic_cast<Slider*>(hit.control)) {
                move_slider(*slider, places, x, y);
            }
            return hit.place != nullptr;
        }
        case PointerEvent::Kind::move: {
            hover(hit_button && hit_button->interactable ? hit_button : nullptr);
            bool taken = hit.place != nullptr;
            if (auto* slider = dynamic_cast<Slider*>(pressed_.get())) {
                move_slider(*slider, places, x, y);
                taken = true;
            } else if (scroller_.get()) {
                if (!dragging_ && std::hypot(x - press_x_, y - press_y_) >= drag_threshold) {
                    // The press turns into a drag of the view: what it pressed is not clicked.
                    dragging_ = true;
                    release_hold();
                }
                if (dragging_) {
                    drag(places, x, y);
                    taken = true;
                }
            }
            last_x_ = x;
            last_y_ = y;
            return taken;
        }
        case PointerEvent::Kind::release: {
            Component* pressed = pressed_.get();
            bool taken = pressed != nullptr || dragging_ || hit.place != nullptr;
            release_hold();
            // A click: released over the control it pressed.
            if (pressed && !dragging_ && pressed == hit.control) {
                if (auto* button = dynamic_cast<Button*>(pressed)) {
                    button->Press();
                } else if (auto* toggle = dynamic_cast<Toggle*>(pressed)) {
                    toggle->Press();
                }
            }
            scroller_.reset();
            dragging_ = false;
            return taken;
        }
        case PointerEvent::Kind::scroll: {
            ScrollRect* scroller = hit.scroller;
            const UIPlace* place = scroller ? place_of(places, &scroller->game_object()) : nullptr;
            if (!place) {
                return hit.place != nullptr;
            }
            // Wheel down shows what lies further on: the content moves left (or up); a view
            // that only scrolls sideways takes the plain wheel sideways too.
            float step = scroller->scrollSensitivity;
            Vec2 delta{-event.scroll_x * step, event.scroll_y * step};
            if (scroller->horizontal && !scroller->vertical) {
                delta = {-(event.scroll_x + event.scroll_y) * step, 0};
            }
            scroller->scroll_by(delta, {place->local.width, place->local.height});
            return true;
        }
    }
    return false;
}

}  // namespace

bool deliver_pointer_event(Engine& engine, const PointerEvent& event) {
    return engine.service_or_make<PointerInput>().deliver(engine, event);
}

}  // namespace tavo
